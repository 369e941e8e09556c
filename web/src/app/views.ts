// The view of each route, each in a module of its own that is fetched only when
// its route first renders (with the style sheets it imports).
import { createElement, lazy, useState, type ComponentType, type ReactElement } from 'react';
import type { CaptureRouteProps, Route } from './routes';

type Loaded<P> = { default: ComponentType<P> };
type Module<P> = Promise<Loaded<P>>;

type RouteView<P> = {
  /** Fetches the module; later calls share the first fetch. */
  load: () => Module<P>;
  View: (props: P) => ReactElement;
};

/**
 * A view that suspends only while its module is still on its way. Once the
 * module is here (the page fetches its route's module before the first render,
 * a prewarmed window the overlay's before its route comes) the view renders at
 * once: a suspended route shows the loading panel first, and React then holds
 * the view back for its fallback throttle of 300 ms, most of a window's start.
 */
function routeView<P extends object>(fetch: () => Module<P>): RouteView<P> {
  let loaded: Loaded<P> | null = null;
  let pending: Module<P> | null = null;
  const load = () => (pending ??= fetch().then((module) => (loaded = module)));
  const Lazy = lazy(load);
  function View(props: P): ReactElement {
    // Chosen once per mount, so the view is never swapped under its own state.
    const [view] = useState<ComponentType<P>>(() => loaded?.default ?? Lazy);
    return createElement(view, props);
  }
  return { load, View };
}

const captureOverlay = routeView<CaptureRouteProps>(() => import('../capture/CaptureOverlayApp'));
const recordingControl = routeView(() => import('../recording/RecordingControlApp'));
const recordingBorder = routeView(() => import('../recording/RecordingBorder'));
const scrollCapture = routeView(() => import('../capture/ScrollCaptureApp'));
const history = routeView(() => import('../history/HistoryApp'));
const settings = routeView(() => import('../settings/SettingsApp'));
const historyEditor = routeView(() => import('../history/HistoryEditorApp'));
const pin = routeView(() => import('../history/PinApp'));
const coordinator = routeView(() => import('./coordinator/CoordinatorApp'));

/** Fetches the capture overlay module; the prewarmed window calls it ahead of its route. */
export const loadCaptureOverlay = captureOverlay.load;

export const CaptureOverlayApp = captureOverlay.View;
export const RecordingControlApp = recordingControl.View;
export const RecordingBorder = recordingBorder.View;
export const ScrollCaptureApp = scrollCapture.View;
export const HistoryApp = history.View;
export const SettingsApp = settings.View;
export const HistoryEditorApp = historyEditor.View;
export const PinApp = pin.View;
export const CoordinatorApp = coordinator.View;

const VIEWS: Record<Exclude<Route['kind'], 'prewarm' | 'error'>, { load: () => Promise<unknown> }> = {
  capture: captureOverlay,
  'recording-control': recordingControl,
  'recording-border': recordingBorder,
  'scroll-capture': scrollCapture,
  history,
  settings,
  'history-editor': historyEditor,
  pin,
  coordinator,
};

/**
 * Fetches the module of the view `route` renders, so the first render has it;
 * a route without a view of its own resolves at once.
 */
export function loadRouteView(route: Route): Promise<unknown> {
  if (route.kind === 'prewarm' || route.kind === 'error') return Promise.resolve();
  return VIEWS[route.kind].load();
}

/** The annotation editor, fetched the first time a capture or history window needs one. */
export const loadAnnotationEditor = () => import('../editor/AnnotationEditor');
export const AnnotationEditor = lazy(loadAnnotationEditor);

// The view of each route, each in a module of its own that is fetched only when
// its route first renders (with the style sheets it imports).
import { createElement, lazy, useState, type ComponentType, type ReactElement } from 'react';
import type { CaptureRouteProps } from './routes';

type Loaded<P> = { default: ComponentType<P> };
type Module<P> = Promise<Loaded<P>>;

let captureOverlay: Loaded<CaptureRouteProps> | null = null;

/** Fetches the capture overlay module; the prewarmed window calls it ahead of its route. */
export const loadCaptureOverlay = (): Module<CaptureRouteProps> =>
  import('../capture/CaptureOverlayApp').then((module) => (captureOverlay = module));

const LazyCaptureOverlayApp = lazy(loadCaptureOverlay);

/**
 * The capture view. Once its module is here (a prewarmed window fetches it
 * before its route comes) the view renders without suspending: a suspended
 * route shows the loading panel first, and React then holds the view back for
 * its fallback throttle of 300 ms, most of a prewarmed capture start.
 */
export function CaptureOverlayApp(props: CaptureRouteProps): ReactElement {
  // Chosen once per mount, so the view is never swapped under its own state.
  const [view] = useState<ComponentType<CaptureRouteProps>>(() => captureOverlay?.default ?? LazyCaptureOverlayApp);
  return createElement(view, props);
}
export const RecordingControlApp = lazy(() => import('../recording/RecordingControlApp'));
export const RecordingBorder = lazy(() => import('../recording/RecordingBorder'));
export const ScrollCaptureApp = lazy(() => import('../capture/ScrollCaptureApp'));
export const HistoryApp = lazy(() => import('../history/HistoryApp'));
export const SettingsApp = lazy(() => import('../settings/SettingsApp'));
export const HistoryEditorApp = lazy(() => import('../history/HistoryEditorApp'));
export const PinApp = lazy(() => import('../history/PinApp'));
export const CoordinatorApp = lazy(() => import('./coordinator/CoordinatorApp'));

/** The annotation editor, fetched the first time a capture or history window needs one. */
export const loadAnnotationEditor = () => import('../editor/AnnotationEditor');
export const AnnotationEditor = lazy(loadAnnotationEditor);

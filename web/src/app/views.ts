// The view of each route, each in a module of its own that is fetched only when
// its route first renders (with the style sheets it imports).
import { lazy, type ComponentType } from 'react';
import type { CaptureRouteProps } from './routes';

type Module<P> = Promise<{ default: ComponentType<P> }>;

/** Fetches the capture overlay module; the prewarmed window calls it ahead of its route. */
export const loadCaptureOverlay = (): Module<CaptureRouteProps> => import('../capture/CaptureOverlayApp');

export const CaptureOverlayApp = lazy(loadCaptureOverlay);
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

// Which view a window shows, read from the query string of its URL. Pure, so
// every route rule can be checked without rendering anything.
import { parseLaunchIntent, type LaunchIntent } from '../capture/launchIntent';
import type { MessageKey } from '../i18n';

export type CaptureRouteProps = {
  displayId: string;
  captureSessionId: string | null;
  initialWorkflow: 'recording' | 'screenshot';
  launchIntent: LaunchIntent;
  initialTextCapture: boolean;
  forceFrozenFrame: boolean;
  /** No compositing manager: the window shows nothing of the screen through it. */
  opaqueWindow: boolean;
  /** The window is a layer surface over its output (wlr-layer-shell desktops). */
  layerSurface: boolean;
  initialDisplayId: string | null;
};

export type Route =
  | { kind: 'prewarm' }
  | { kind: 'recording-control' }
  | { kind: 'recording-border' }
  | { kind: 'capture'; props: CaptureRouteProps }
  | { kind: 'scroll-capture'; sessionId: string }
  | { kind: 'history'; quick: boolean }
  | { kind: 'settings' }
  | { kind: 'history-editor'; historyId: string }
  | { kind: 'pin'; historyId: string }
  | { kind: 'coordinator' }
  | { kind: 'error'; message: MessageKey };

/** The word the loading panel names: the `view` parameter, or "coordinator" without one. */
export function viewName(search: string): string {
  return new URLSearchParams(search).get('view') ?? 'coordinator';
}

export function parseRoute(search: string): Route {
  const params = new URLSearchParams(search);
  const view = params.get('view');
  const required = (name: string) => params.get(name) || null;

  if (view === 'capture' && params.get('prewarm') === '1') return { kind: 'prewarm' };
  switch (view) {
    case 'recording-control':
      return { kind: 'recording-control' };
    case 'recording-border':
      return { kind: 'recording-border' };
    case 'capture': {
      const displayId = required('displayId');
      if (!displayId) return { kind: 'error', message: 'route.captureDisplayMissing' };
      const workflow = params.get('workflow');
      return {
        kind: 'capture',
        props: {
          displayId,
          captureSessionId: params.get('captureSession') || null,
          initialWorkflow: workflow === 'recording' ? 'recording' : 'screenshot',
          launchIntent: parseLaunchIntent(params),
          initialTextCapture: workflow === 'text',
          forceFrozenFrame: params.get('freezeFrame') === '1',
          opaqueWindow: params.get('opaque') === '1',
          layerSurface: params.get('layerSurface') === '1',
          initialDisplayId: params.get('initialDisplayId') || null,
        },
      };
    }
    case 'scroll-capture': {
      const sessionId = required('sessionId');
      return sessionId ? { kind: 'scroll-capture', sessionId } : { kind: 'error', message: 'route.scrollingCaptureMissing' };
    }
    case 'history':
      return { kind: 'history', quick: params.get('quick') === '1' };
    case 'settings':
      return { kind: 'settings' };
    case 'history-editor': {
      const historyId = required('historyId');
      return historyId ? { kind: 'history-editor', historyId } : { kind: 'error', message: 'route.historyItemMissing' };
    }
    case 'pin': {
      const historyId = required('historyId');
      return historyId ? { kind: 'pin', historyId } : { kind: 'error', message: 'route.pinnedScreenshotMissing' };
    }
    default:
      return { kind: 'coordinator' };
  }
}

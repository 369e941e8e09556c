// Which view a window shows, read from the query string of its URL. Pure, so
// every route rule can be checked without rendering anything.
import type { MessageKey } from '../i18n';

export type RepeatIssue = 'missing' | 'displayDisconnected' | 'displayChanged' | 'regionInvalid';

export type RepeatTarget = {
  kind: 'region';
  displayId: string;
  rectPoints: { x: number; y: number; width: number; height: number };
};

export type LaunchIntent =
  | { kind: 'default' }
  | { kind: 'repeat'; target: RepeatTarget | null; issue: RepeatIssue | null };

export type CaptureRouteProps = {
  displayId: string;
  captureSessionId: string | null;
  initialWorkflow: 'recording' | 'screenshot';
  launchIntent: LaunchIntent;
  initialTextCapture: boolean;
  forceFrozenFrame: boolean;
  /** No compositing manager: the window shows nothing of the screen through it. */
  opaqueWindow: boolean;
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

const REPEAT_ISSUES: readonly string[] = ['missing', 'displayDisconnected', 'displayChanged', 'regionInvalid'];

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function positive(value: unknown): value is number {
  return finite(value) && value > 0;
}

/** The repeat target in `text`, or null for empty, malformed or out-of-range input. */
export function parseRepeatTarget(text: string | null | undefined): RepeatTarget | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { kind, displayId, rectPoints } = value as Record<string, unknown>;
  if (kind !== 'region' || typeof displayId !== 'string' || displayId === '') return null;
  if (typeof rectPoints !== 'object' || rectPoints === null) return null;
  const { x, y, width, height } = rectPoints as Record<string, unknown>;
  if (!finite(x) || !finite(y) || !positive(width) || !positive(height)) return null;
  return { kind, displayId, rectPoints: { x, y, width, height } };
}

export function parseLaunchIntent(params: URLSearchParams): LaunchIntent {
  if (params.get('launch') !== 'repeat') return { kind: 'default' };
  const target = parseRepeatTarget(params.get('repeatTarget'));
  const given = params.get('repeatIssue');
  const issue = given !== null && REPEAT_ISSUES.includes(given) ? (given as RepeatIssue) : target ? null : 'regionInvalid';
  return { kind: 'repeat', target, issue };
}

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

// How the capture overlay was launched, as the app writes it into the overlay's
// URL: a plain start, or a repeat of the last region with what went wrong in
// finding it again. Pure, so the overlay and the route parser read one rule.

export type RepeatIssue = 'missing' | 'displayDisconnected' | 'displayChanged' | 'regionInvalid';

export type RepeatTarget = {
  kind: 'region';
  displayId: string;
  rectPoints: { x: number; y: number; width: number; height: number };
};

export type LaunchIntent =
  | { kind: 'default' }
  | { kind: 'repeat'; target: RepeatTarget | null; issue: RepeatIssue | null };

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

// Ruler of the timeline: a step that leaves room for a label every 84 px, and
// labels as short as the step allows.

export const RULER_STEPS_MS = [100, 250, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000];
const LABEL_SPACING_PX = 84;
const MAX_TICKS = 500;
const LABEL_CHAR_PX = 5.5;
const LABEL_GAP_PX = 12;

export function rulerStep(durationMs: number, widthPx: number): number {
  if (!(durationMs > 0) || !(widthPx > 0)) return 1000;
  const needed = (durationMs * LABEL_SPACING_PX) / widthPx;
  const step = RULER_STEPS_MS.find((s) => s >= needed);
  if (step !== undefined) return step;
  return Math.ceil(needed / 600000) * 600000;
}

function decimalsFor(stepMs: number): number {
  if (stepMs >= 1000) return 0;
  return stepMs % 100 === 0 ? 1 : 2;
}

/** m:ss, or h:mm:ss from one hour on, with the decimals the step needs and no trailing zeros. */
export function rulerLabel(timeMs: number, stepMs: number): string {
  const decimals = decimalsFor(stepMs);
  const scale = 10 ** decimals;
  const units = Math.round((timeMs / 1000) * scale);
  const wholeSeconds = Math.floor(units / scale);
  const fraction = units % scale;
  const hours = Math.floor(wholeSeconds / 3600);
  const minutes = Math.floor((wholeSeconds % 3600) / 60);
  const seconds = wholeSeconds % 60;
  const clock = hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${String(seconds).padStart(2, '0')}` : `${minutes}:${String(seconds).padStart(2, '0')}`;
  if (decimals === 0) return clock;
  const digits = String(fraction).padStart(decimals, '0').replace(/0+$/, '');
  return digits === '' ? clock : `${clock}.${digits}`;
}

export type RulerTick = { timeMs: number; label: string; align: 'start' | 'center' | 'end' };

export function rulerTicks(durationMs: number, widthPx: number): RulerTick[] {
  const step = rulerStep(durationMs, widthPx);
  const ticks: RulerTick[] = [];
  for (let k = 0; k < MAX_TICKS && k * step < durationMs; k++) {
    const label = rulerLabel(k * step, step);
    if (ticks.length > 0 && ticks[ticks.length - 1]?.label === label) continue;
    ticks.push({ timeMs: k * step, label, align: 'center' });
  }
  const end: RulerTick = { timeMs: Math.max(0, durationMs), label: rulerLabel(Math.max(0, durationMs), step), align: 'end' };
  const last = ticks[ticks.length - 1];
  if (last && ticks.length > 1) {
    const pxPerMs = durationMs > 0 ? widthPx / durationMs : 0;
    const distancePx = (end.timeMs - last.timeMs) * pxPerMs;
    const room = LABEL_GAP_PX + LABEL_CHAR_PX * (last.label.length + end.label.length);
    if (last.label === end.label || distancePx < room) ticks.pop();
  }
  if (ticks.length === 0 || ticks[ticks.length - 1]?.timeMs !== end.timeMs) ticks.push(end);
  const first = ticks[0];
  if (first && ticks.length > 1) first.align = 'start';
  return ticks;
}

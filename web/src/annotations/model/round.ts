/** Rounds to `places` decimals, so repeated edits do not pile up floating-point noise. */
export function roundTo(value: number, places: number): number {
  const f = 10 ** places;
  return Math.round(value * f) / f;
}

export const round12 = (v: number) => roundTo(v, 12);
export const round9 = (v: number) => roundTo(v, 9);

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
export const clamp01 = (v: number) => clamp(v, 0, 1);

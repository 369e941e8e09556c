// Time texts of the editor: 01:05.3 for readouts, 01:05.250 where a trim needs
// the exact millisecond. Minutes keep counting past an hour.

const pad = (value: number, width: number) => String(value).padStart(width, '0');

/** Minutes, seconds and tenths of a time, rounded to tenths. */
export function formatTime(ms: number): string {
  const tenths = Math.max(0, Math.round((Number.isFinite(ms) ? ms : 0) / 100));
  const seconds = Math.floor(tenths / 10);
  return `${pad(Math.floor(seconds / 60), 2)}:${pad(seconds % 60, 2)}.${tenths % 10}`;
}

/** Minutes, seconds and milliseconds of a time. */
export function formatTimeMs(ms: number): string {
  const whole = Math.max(0, Math.round(Number.isFinite(ms) ? ms : 0));
  const seconds = Math.floor(whole / 1000);
  return `${pad(Math.floor(seconds / 60), 2)}:${pad(seconds % 60, 2)}.${pad(whole % 1000, 3)}`;
}

// How sizes, durations and creation times read in the history windows.
import type { Translate } from '../i18n';
import { formatRecordingDuration } from '../shared/format';
import type { HistoryItem } from '../shared/historyRecords';

/** Decimal units: "1 KB" at least, one decimal for megabytes below ten. */
export function formatSize(bytes: number): string {
  if (bytes < 1_000_000) return `${Math.max(1, Math.round(bytes / 1_000))} KB`;
  const megabytes = bytes / 1_000_000;
  return `${megabytes.toFixed(bytes < 10_000_000 ? 1 : 0)} MB`;
}

/** Whole seconds as mm:ss, or h:mm:ss from an hour on. */
export const formatDuration = formatRecordingDuration;

// Building a formatter costs far more than using one, and every card needs two.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(language: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${language}|${JSON.stringify(options)}`;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(language, options);
    formatters.set(key, found);
  }
  return found;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Today 09:05" for today's captures, else the short date, in the interface language. */
export function formatCreated(createdAtMs: number, now: Date, language: string, t: Translate): string {
  const created = new Date(createdAtMs);
  if (sameLocalDay(created, now)) {
    const time = formatter(language, { hour: '2-digit', minute: '2-digit' }).format(created);
    return t('history.todayAt', { time });
  }
  return formatter(language, { year: 'numeric', month: 'short', day: 'numeric' }).format(created);
}

/** The full local date and time, for the tooltip of the creation time. */
export function formatCreatedFull(createdAtMs: number, language: string): string {
  return formatter(language, { dateStyle: 'full', timeStyle: 'medium' }).format(new Date(createdAtMs));
}

export function formatDimensions(item: Pick<HistoryItem, 'widthPixels' | 'heightPixels'>): string {
  return `${item.widthPixels} × ${item.heightPixels}`;
}

/** The second line of a quick history row. */
export function quickDetail(item: HistoryItem, t: Translate): string {
  return item.missing ? t('history.fileMissing') : `${formatDimensions(item)} · ${formatSize(item.sizeBytes)}`;
}

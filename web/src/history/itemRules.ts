// What an item offers, decided from its record alone.
import type { HistoryItem } from '../shared/historyRecords';

export type RasterFormat = 'png' | 'jpeg';

/** "png" or "jpeg" for a screenshot the annotation editor can open, else null. */
export function screenshotFormat(item: HistoryItem): RasterFormat | null {
  if (item.kind !== 'screenshot') return null;
  if (item.mimeType === 'image/png') return 'png';
  if (item.mimeType === 'image/jpeg') return 'jpeg';
  return null;
}

/** A recording or exported video that the video editor can reopen through its source session. */
export function videoReeditable(item: HistoryItem): boolean {
  return item.kind !== 'screenshot' && item.mimeType === 'video/mp4' && !!item.sourceSessionId && !!item.editProjectPath;
}

export function reeditable(item: HistoryItem): boolean {
  return screenshotFormat(item) !== null || videoReeditable(item);
}

/**
 * Whether the item's own file can be shown as its picture: only screenshots
 * Velmora keeps in its library are inside what a page may load. An exported
 * file lies wherever the person saved it.
 */
function showsOwnFile(item: HistoryItem): boolean {
  return item.kind === 'screenshot' && item.managed;
}

/** The file the preview shows: the thumbnail, or a managed screenshot's own file; null for a placeholder. */
export function previewPath(item: HistoryItem): string | null {
  if (item.missing) return null;
  return item.thumbnailPath ?? (showsOwnFile(item) ? item.mediaPath : null);
}

/** The next item whose thumbnail should be made, in list order, or null. */
export function nextThumbnailCandidate(items: readonly HistoryItem[], tried: ReadonlySet<string>): HistoryItem | null {
  return items.find((item) => !showsOwnFile(item) && !item.missing && !item.thumbnailPath && !tried.has(item.id)) ?? null;
}

/** The text shown in place of a picture that is not there (yet). */
export function placeholderKey(item: HistoryItem) {
  if (item.missing) return 'history.fileMissing' as const;
  return item.kind === 'screenshot' ? ('history.screenshot' as const) : ('history.previewPending' as const);
}

export function kindLabelKey(item: HistoryItem) {
  switch (item.kind) {
    case 'screenshot':
      return 'history.screenshot' as const;
    case 'recording':
      return 'history.recording' as const;
    case 'videoExport':
      return 'history.editedVideo' as const;
  }
}

export type EditChoice = { kind: 'screenshot'; format: RasterFormat } | { kind: 'video'; sessionId: string };

/** How the history editor reopens an item, or null when it cannot. */
export function editChoice(item: HistoryItem): EditChoice | null {
  if (item.missing) return null;
  const format = screenshotFormat(item);
  if (format) return { kind: 'screenshot', format };
  if (videoReeditable(item) && item.sourceSessionId && item.durationMs !== null && item.durationMs > 0) {
    return { kind: 'video', sessionId: item.sourceSessionId };
  }
  return null;
}

/** Pins show PNG and JPEG screenshots whose file is still there. */
export function pinnable(item: HistoryItem): boolean {
  return !item.missing && screenshotFormat(item) !== null;
}

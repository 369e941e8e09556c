// Records for the history tests.
import type { HistoryItem } from '../shared/historyRecords';

let counter = 0;

/** A listed PNG screenshot; `overrides` change any member. Ids are unique per call. */
export function historyItem(overrides: Partial<HistoryItem> = {}): HistoryItem {
  counter += 1;
  const id = `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`;
  return {
    id,
    kind: 'screenshot',
    createdAtMs: 1_700_000_000_000 - counter * 1000,
    title: `Capture ${counter}`,
    mediaPath: `/data/history/${id}/capture.png`,
    thumbnailPath: null,
    mimeType: 'image/png',
    widthPixels: 800,
    heightPixels: 600,
    durationMs: null,
    thumbnailTimeMs: null,
    sizeBytes: 120_000,
    favorite: false,
    managed: true,
    missing: false,
    sourceSessionId: null,
    editProjectPath: null,
    ...overrides,
  };
}

export function recordingItem(overrides: Partial<HistoryItem> = {}): HistoryItem {
  return historyItem({
    kind: 'recording',
    mimeType: 'video/mp4',
    durationMs: 65_000,
    sourceSessionId: '11111111-2222-4333-8444-555555555555',
    editProjectPath: '/data/recordings/project.json',
    ...overrides,
  });
}

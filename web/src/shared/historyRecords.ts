// The library records as they cross the bridge (the native history commands
// write them with exactly these keys; absent optional values arrive as null).
import type { CapturedImageResult } from './capturedImage';

export type HistoryKind = 'screenshot' | 'recording' | 'videoExport';
export type HistoryMimeType = 'image/png' | 'image/jpeg' | 'image/gif' | 'video/mp4';

export type HistoryItem = {
  id: string;
  kind: HistoryKind;
  createdAtMs: number;
  title: string;
  mediaPath: string;
  thumbnailPath: string | null;
  mimeType: HistoryMimeType;
  widthPixels: number;
  heightPixels: number;
  durationMs: number | null;
  thumbnailTimeMs: number | null;
  sizeBytes: number;
  favorite: boolean;
  managed: boolean;
  missing: boolean;
  sourceSessionId: string | null;
  editProjectPath: string | null;
};

export type HistoryCursor = { createdAtMs: number; id: string };

export type HistoryQuery = {
  search: string | null;
  kind: HistoryKind | null;
  favoritesOnly: boolean;
  createdFromMs: number | null;
  createdBeforeMs: number | null;
  after: HistoryCursor | null;
  limit: number;
};

export type HistoryPage = { items: HistoryItem[]; nextCursor: HistoryCursor | null; hasAnyItems: boolean };

export type HistoryDeleteRequest = { id: string; deleteFile: boolean };
export type HistoryBatchDeleteResult = { deletedIds: string[]; failedIds: string[] };

export type FinderMetadata = { schemaVersion: 1; tags: string[]; comment: string };

export type HistoryScreenshotEditPreparation = { image: CapturedImageResult; project: unknown };

// Records that cross the bridge and that this layer only passes through. Their
// owning views refine them; the foundation reads just the members named here.
import type { LanguageSetting } from '../i18n';
import type { CommandError } from './commandError';

export type JsonObject = { [member: string]: unknown };

export type Theme = 'system' | 'light' | 'dark';
export type DimensionUnit = 'pixels' | 'points';
export type DragSelectionMode = 'pointer' | 'elements';

export type AppSettings = JsonObject & {
  theme: Theme;
  language: LanguageSetting;
  shortcuts?: JsonObject & { capture?: string | null };
  dimensionUnit?: DimensionUnit | null;
  dragSelectionMode?: DragSelectionMode | null;
};

export type SettingsSection = 'shortcuts' | 'diagnostics';

export const PERMISSION_STATUSES = ['granted', 'denied', 'notDetermined', 'restricted'] as const;
export type PermissionStatus = (typeof PERMISSION_STATUSES)[number];

export type Workflow = 'screenshot' | 'text' | 'recording';

export type CoordinatorNotice = JsonObject & { kind: string; error?: CommandError };

export type ApplicationDragOrigin = {
  schemaVersion: 1;
  x: number;
  y: number;
  viewportWidth: number;
  viewportHeight: number;
};

export type ApplicationDragOutcome = 'dropped' | 'cancelled';

export type CaptureRequest = JsonObject & {
  kind: 'display' | 'window' | 'region';
  displayId: string;
  windowId?: string;
  rectPoints: { x: number; y: number; width: number; height: number };
};

export type RecordingSnapshot = JsonObject;
export type RecordingInputDevices = JsonObject;
export type RecordingAudioLevel = JsonObject;
export type RecordingMarker = JsonObject;
export type RecordingRejectedRange = JsonObject;
export type RecordingRecoveryCandidate = JsonObject;
export type {
  FinderMetadata,
  HistoryBatchDeleteResult,
  HistoryDeleteRequest,
  HistoryItem,
  HistoryPage,
  HistoryQuery,
  HistoryScreenshotEditPreparation,
} from '../history/types';
export type DiagnosticsSummary = JsonObject & {
  schemaVersion: 1;
  eventCapacity: number;
  eventCount: number;
  operations: JsonObject[];
};

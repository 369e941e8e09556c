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

/** The desktop session the app runs in, which decides what can reach the screen. */
export type SessionKind = 'x11' | 'wayland';

/** What the platform offers in the running session (`desktop_capabilities`). */
export type DesktopCapabilities = {
  platform: string;
  session?: SessionKind;
  screenshot: boolean;
  recording: boolean;
  windowRecording: boolean;
  microphone: boolean;
  systemAudio: boolean;
  camera: boolean;
  cursorCapture: boolean;
  clickFeedback: boolean;
  videoEditor?: boolean;
  globalShortcuts?: boolean;
};

/**
 * What the desktop portal answered about the global shortcuts of a session
 * without key grabs (`global_shortcut_bindings`, `global-shortcuts-changed`):
 * `absent` where it has no such portal, else how the binding went and, once
 * bound, the trigger the desktop gave each action it lists.
 */
export type GlobalShortcutBindings = {
  phase: 'absent' | 'binding' | 'bound' | 'cancelled' | 'refused';
  triggers: Partial<Record<string, string>>;
};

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

// The recording records as the control bar and the capture overlay read them;
// members no page looks at pass through untouched.
export const RECORDING_PHASES = [
  'idle',
  'starting',
  'recording',
  'pausing',
  'paused',
  'resuming',
  'stopping',
  'completed',
  'cancelling',
  'failed',
] as const;

export type RecordingPhase = (typeof RECORDING_PHASES)[number];

export type SourceHealth = 'healthy' | 'quiet' | 'stalled';
export type StorageHealth = 'healthy' | 'low' | 'critical' | 'unknown';

export type RecordingHealth = {
  screen: SourceHealth;
  microphone?: SourceHealth | null;
  systemAudio?: SourceHealth | null;
  camera?: SourceHealth | null;
  storage: StorageHealth;
};

export type RecordingMarker = { id: string; timestampMs: number; kind: 'normal' | 'chapter' | 'mistake' | 'accepted' | (string & {}); label?: string };

export type RecordingRejectedRange = { id: string; startMs: number; endMs: number };

export type RecordingErrorPayload = { code?: string | null; message: string; recoverable: boolean };

export type RecordingSnapshot = JsonObject & {
  sessionId: string;
  revision?: number | null;
  phase: RecordingPhase;
  activeDurationMs: number;
  markers?: RecordingMarker[];
  rejectedRanges?: RecordingRejectedRange[];
  result?: (JsonObject & { sessionId: string }) | null;
  error?: RecordingErrorPayload | null;
  health?: RecordingHealth | null;
};
export type RecordingInputDevices = JsonObject;
export type RecordingAudioLevel = JsonObject;
export type RecordingRecoveryCandidate = JsonObject;
export type {
  FinderMetadata,
  HistoryBatchDeleteResult,
  HistoryDeleteRequest,
  HistoryItem,
  HistoryPage,
  HistoryQuery,
  HistoryScreenshotEditPreparation,
} from './historyRecords';
export type DiagnosticsSummary = JsonObject & {
  schemaVersion: 1;
  eventCapacity: number;
  eventCount: number;
  operations: JsonObject[];
};

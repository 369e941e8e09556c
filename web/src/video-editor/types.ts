// The edit project as the video editor view reads and writes it. Members the
// view never touches stay in the JSON untouched: effects and versions keep
// every field they arrive with.

export type AudioRole = 'system' | 'microphone' | 'mixed';

export type NormalizedRect = { x: number; y: number; width: number; height: number };
export type NormalizedPoint = { x: number; y: number };

export type VideoAudioTrack = { sourceTrackIndex: number; role: AudioRole };

export type VideoCameraSource = { path: string; durationMs: number; widthPixels: number; heightPixels: number };

export type VideoEditSource = {
  sessionId: string;
  path: string;
  durationMs: number;
  widthPixels: number;
  heightPixels: number;
  audioTracks: VideoAudioTrack[];
  codec?: string;
  camera?: VideoCameraSource | null;
};

export type VideoEditClip = {
  id: string;
  sourceStartMs: number;
  sourceEndMs: number;
  rate: number;
  volume: number;
  mutedRoles: AudioRole[];
};

/** A timed effect on the output timeline; its kind's own fields ride along. */
export type VideoEditEffect = {
  id: string;
  kind: string;
  startMs: number;
  endMs: number;
  [field: string]: unknown;
};

export type VideoCameraPosition = { sourceTimeMs: number; rect: NormalizedRect };

export type VideoCameraLayer = {
  visible: boolean;
  rect: NormalizedRect;
  shape: string;
  mirrored?: boolean;
  borderVisible?: boolean;
  recordedPositions?: VideoCameraPosition[];
};

export type VideoOutputVersion = { id: string; name: string; [field: string]: unknown };

export type VideoEditProject = {
  schemaVersion: 2;
  revision: number;
  source: VideoEditSource;
  clips: VideoEditClip[];
  crop: NormalizedRect;
  overlays: VideoEditEffect[];
  coverFrameMs?: number | null;
  camera?: VideoCameraLayer | null;
  outputVersions?: VideoOutputVersion[];
  activeOutputId?: string;
  narrationAudio?: { strength: number } | null;
};

export type VideoAudioWaveform = { sourcePath: string; sampleCount: number; amplitudes: number[] };

export type VideoInteractionEvent = { kind: string; timestampMs: number; [field: string]: unknown };

/** An interaction event placed on the output timeline. */
export type TimedInteractionEvent = VideoInteractionEvent & { outputMs: number };

export type RecordingMarker = { id: string; timestampMs: number; kind?: string; label?: string | null };
export type RejectedRange = { id: string; startMs: number; endMs: number };

/** A marker placed on the output timeline. */
export type TimelineMarker = { id: string; timeMs: number; kind: string; label: string | null };

export type CaptionResult = { schemaVersion: number; status: string; cues: { startMs: number; endMs: number; text: string }[] };

export type ExportOutcome = 'complete' | 'cancelled';
export type VersionProgress = { completed: number; total: number };

// Projects for the editor's tests: a valid 10 s recording by default.
import type { VideoEditClip, VideoEditEffect, VideoEditProject } from './types';

export const SESSION_ID = '2f1c9a7e-5b3d-4c8e-9f10-1a2b3c4d5e6f';

export function clip(id: string, sourceStartMs: number, sourceEndMs: number, extra: Partial<VideoEditClip> = {}): VideoEditClip {
  return { id, sourceStartMs, sourceEndMs, rate: 1, volume: 1, mutedRoles: [], ...extra };
}

export function zoom(id: string, startMs: number, endMs: number, extra: Partial<VideoEditEffect> = {}): VideoEditEffect {
  return { kind: 'zoom', id, startMs, endMs, center: { x: 0.5, y: 0.5 }, scale: 2, followCursor: false, ...extra };
}

export function interactionLayer(startMs: number, endMs: number): VideoEditEffect {
  return {
    kind: 'interaction',
    id: 'interaction',
    startMs,
    endMs,
    sourcePath: `/data/recordings/${SESSION_ID}/interaction-events.jsonl`,
    visible: true,
    cursorVisible: true,
    cursorSize: 1,
    cursorColor: '#FFFFFF',
    cursorShadow: true,
    clickVisible: true,
    clickStyle: 'ring',
    clickColor: '#68A8FF',
    dwellVisible: false,
    dwellStyle: 'halo',
    dwellThresholdMs: 800,
    shortcutVisible: true,
    shortcutStyle: 'dark',
  };
}

export function project(overrides: Partial<VideoEditProject> = {}): VideoEditProject {
  return {
    schemaVersion: 2,
    revision: 0,
    source: {
      sessionId: SESSION_ID,
      path: `/data/recordings/${SESSION_ID}/recording.mp4`,
      durationMs: 10_000,
      widthPixels: 1920,
      heightPixels: 1080,
      audioTracks: [
        { sourceTrackIndex: 1, role: 'system' },
        { sourceTrackIndex: 2, role: 'microphone' },
      ],
      codec: 'h264',
      camera: null,
    },
    clips: [clip('a', 0, 10_000)],
    crop: { x: 0, y: 0, width: 1, height: 1 },
    overlays: [],
    coverFrameMs: null,
    camera: null,
    narrationAudio: null,
    ...overrides,
  };
}

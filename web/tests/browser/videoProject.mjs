// The video edit project both video editor test files mount: one recording of
// the given length, 320 x 180 with system audio, and no camera.
export const VIDEO_SESSION = '2f1c9a7e-5b3d-4c8e-9f10-1a2b3c4d5e6f';

export function videoProject({ durationMs = 10_000, clips = [{ id: 'a', sourceStartMs: 0, sourceEndMs: durationMs }], overlays = [] } = {}) {
  return {
    schemaVersion: 2,
    revision: 0,
    source: {
      sessionId: VIDEO_SESSION,
      path: `/data/recordings/${VIDEO_SESSION}/recording.mp4`,
      durationMs,
      widthPixels: 320,
      heightPixels: 180,
      audioTracks: [{ sourceTrackIndex: 1, role: 'system' }],
      codec: 'h264',
      camera: null,
    },
    clips: clips.map((c) => ({ rate: 1, volume: 1, mutedRoles: [], ...c })),
    crop: { x: 0, y: 0, width: 1, height: 1 },
    overlays,
    coverFrameMs: null,
    camera: null,
    narrationAudio: null,
  };
}

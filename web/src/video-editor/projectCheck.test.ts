import { describe, expect, it } from 'vitest';
import { isProjectValid } from './projectCheck';
import { clip, interactionLayer, project, SESSION_ID, zoom } from './testProject';
import type { VideoEditProject } from './types';

type Edit = (p: VideoEditProject) => unknown;
const source = (extra: Record<string, unknown>): Edit => (p) => ({ ...p, source: { ...p.source, ...extra } });
const camera = { visible: true, rect: { x: 0.7, y: 0.7, width: 0.25, height: 0.25 }, shape: 'circle' };
const cameraSource = { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_500, widthPixels: 640, heightPixels: 480 };
const version = {
  id: 'original',
  name: 'Original',
  cameraAnchor: 'content',
  shortcutAnchor: 'canvas',
  canvas: {
    preset: 'original', widthPixels: 1920, heightPixels: 1080, contentMode: 'fit', manualScale: 1, offsetX: 0, offsetY: 0, padding: 0,
    cornerRadius: 0, shadow: false, safeArea: 'none', background: { kind: 'solid', color: '#000000', secondaryColor: '#FFFFFFFF', angleDegrees: 0 },
  },
};

describe('the project check', () => {
  it.each<[string, Edit]>([
    ['the default project', (p) => p],
    ['clips with a cut and every allowed rate', (p) => ({ ...p, clips: [clip('a', 0, 1000, { rate: 0.5 }), clip('b', 2000, 4000, { rate: 3, volume: 2 })] })],
    ['a following zoom with the interaction layer', (p) => ({ ...p, overlays: [zoom('z', 0, 1000, { followCursor: true }), interactionLayer(0, 10_000)] })],
    ['a camera source with its layer', (p) => ({ ...p, source: { ...p.source, camera: cameraSource }, camera })],
    ['an original version at the cropped size', (p) => ({ ...p, crop: { x: 0, y: 0, width: 0.5, height: 0.5 }, outputVersions: [{ ...version, canvas: { ...version.canvas, widthPixels: 960, heightPixels: 540 } }], activeOutputId: 'original' })],
    ['an original version at an odd crop, made even as the encoder needs', (p) => ({ ...p, crop: { x: 0, y: 0, width: 0.333, height: 0.333 }, outputVersions: [{ ...version, canvas: { ...version.canvas, widthPixels: 638, heightPixels: 358 } }], activeOutputId: 'original' })],
    ['narration with a microphone track', (p) => ({ ...p, narrationAudio: { strength: 0.75 } })],
  ])('accepts %s', (_case, edit) => {
    expect(isProjectValid(edit(project()))).toBe(true);
  });

  it.each<[string, Edit]>([
    ['another schema', (p) => ({ ...p, schemaVersion: 3 })],
    ['a negative revision', (p) => ({ ...p, revision: -1 })],
    ['a session identifier that is no UUID', source({ sessionId: 'not-a-uuid' })],
    ['a source path with a parent segment', source({ path: `/data/recordings/../${SESSION_ID}/recording.mp4` })],
    ['a relative source path', source({ path: 'recording.mp4' })],
    ['mixed audio beside another role', source({ audioTracks: [{ sourceTrackIndex: 0, role: 'mixed' }, { sourceTrackIndex: 1, role: 'system' }] })],
    ['a camera layer without a camera source', (p) => ({ ...p, camera })],
    ['a camera file in another folder', (p) => ({ ...p, source: { ...p.source, camera: { ...cameraSource, path: '/tmp/camera.mp4' } }, camera })],
    ['no clips', (p) => ({ ...p, clips: [] })],
    ['a clip shorter than 100 ms', (p) => ({ ...p, clips: [clip('a', 0, 99)] })],
    ['overlapping clips', (p) => ({ ...p, clips: [clip('a', 0, 3000), clip('b', 2000, 4000)] })],
    ['duplicate clip identifiers', (p) => ({ ...p, clips: [clip('a', 0, 1000), clip('a', 2000, 4000)] })],
    ['a rate outside the list', (p) => ({ ...p, clips: [clip('a', 0, 1000, { rate: 1.25 })] })],
    ['a clip past the source end', (p) => ({ ...p, clips: [clip('a', 0, 10_001)] })],
    ['muting a role the source lacks', (p) => ({ ...p, clips: [clip('a', 0, 1000, { mutedRoles: ['mixed'] })] })],
    ['a crop beyond the frame', (p) => ({ ...p, crop: { x: 0.5, y: 0, width: 0.6, height: 1 } })],
    ['a zoom scale of 4.25', (p) => ({ ...p, overlays: [zoom('z', 0, 1000, { scale: 4.25 })] })],
    ['an effect past the output end', (p) => ({ ...p, clips: [clip('a', 0, 5000)], overlays: [zoom('z', 4000, 5001)] })],
    ['an effect shorter than 100 ms', (p) => ({ ...p, overlays: [zoom('z', 0, 99)] })],
    ['an unknown effect kind', (p) => ({ ...p, overlays: [{ kind: 'sparkle', id: 's', startMs: 0, endMs: 1000 }] })],
    ['a following zoom without an interaction layer', (p) => ({ ...p, overlays: [zoom('z', 0, 1000, { followCursor: true })] })],
    ['a cover frame at the output end', (p) => ({ ...p, coverFrameMs: 10_000 })],
    ['narration without a microphone', (p) => ({ ...p, narrationAudio: { strength: 0.5 }, source: { ...p.source, audioTracks: [{ sourceTrackIndex: 0, role: 'system' }] } })],
    ['a narration strength off the list', (p) => ({ ...p, narrationAudio: { strength: 0.6 } })],
    ['an active version that does not exist', (p) => ({ ...p, outputVersions: [version], activeOutputId: 'other' })],
    ['an original canvas of another size than the crop', (p) => ({ ...p, outputVersions: [{ ...version, canvas: { ...version.canvas, widthPixels: 1280 } }], activeOutputId: 'original' })],
    ['an odd canvas width', (p) => ({ ...p, outputVersions: [{ ...version, canvas: { ...version.canvas, preset: 'custom', widthPixels: 1279 } }], activeOutputId: 'original' })],
  ])('refuses %s', (_case, edit) => {
    expect(isProjectValid(edit(project()))).toBe(false);
  });
});

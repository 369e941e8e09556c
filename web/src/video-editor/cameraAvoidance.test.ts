import { describe, expect, it } from 'vitest';
import { avoidPointer, cornerPlaces } from './cameraAvoidance';
import { setAvoidPointer } from './cameraComposition';
import { activeVersion } from './outputVersions';
import { clip, project, SESSION_ID } from './testProject';
import type { VideoEditProject, VideoInteractionEvent } from './types';

const CAMERA = { x: 0.7, y: 0.5, width: 0.25, height: 0.25 };
const TOP_LEFT = { x: 0.025, y: 0.025, width: 0.25, height: 0.25 };
const TOP_RIGHT = { x: 0.725, y: 0.025, width: 0.25, height: 0.25 };
const BOTTOM_LEFT = { x: 0.025, y: 0.49, width: 0.25, height: 0.25 };

function avoiding(extra: Partial<VideoEditProject> = {}): VideoEditProject {
  const start = project({
    source: { ...project().source, camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 } },
    camera: { visible: true, rect: CAMERA, shape: 'rounded' },
    ...extra,
  });
  return setAvoidPointer(start, true, 'Current version', () => 'v1');
}

const click = (timestampMs: number, x: number, y: number): VideoInteractionEvent => ({ kind: 'click', timestampMs, x, y, button: 'left', coordinateSpace: 'captureTopLeft' });
const positions = (p: VideoEditProject) => activeVersion(p)?.camera?.recordedPositions;

describe('camera avoidance', () => {
  it('offers the corner places that fit', () => {
    expect(cornerPlaces(0.25, 0.25)).toEqual([TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, { x: 0.725, y: 0.49, width: 0.25, height: 0.25 }]);
    expect(cornerPlaces(0.98, 0.5).map((r) => [r.x, Math.round(r.y * 1000) / 1000])).toEqual([[0, 0.025], [0, 0.24]]);
  });

  it('moves to the farthest corner the coming activity leaves alone, 200 ms ahead of it', () => {
    const events = [click(3000, 0.8, 0.6), click(3500, 0.1, 0.1), click(4600, 0.1, 0.6)];
    expect(positions(avoidPointer(avoiding(), events))).toEqual([
      { sourceTimeMs: 0, rect: CAMERA },
      { sourceTimeMs: 2800, rect: BOTTOM_LEFT },
      { sourceTimeMs: 4400, rect: TOP_RIGHT },
    ]);
  });

  it('rests 1,500 ms after a move', () => {
    // The lower left is touched least, once, right after the move: the camera stays there.
    const events = [click(3000, 0.8, 0.6), click(3100, 0.1, 0.6), click(3200, 0.1, 0.1), click(3300, 0.1, 0.1), click(3400, 0.9, 0.1), click(3500, 0.9, 0.1)];
    expect(positions(avoidPointer(avoiding(), events))).toEqual([
      { sourceTimeMs: 0, rect: CAMERA },
      { sourceTimeMs: 2800, rect: BOTTOM_LEFT },
    ]);
  });

  it('skips the corner the next activity touches', () => {
    const events = [click(3000, 0.8, 0.6), click(3400, 0.1, 0.6)];
    expect(positions(avoidPointer(avoiding(), events))?.at(-1)).toEqual({ sourceTimeMs: 2800, rect: TOP_LEFT });
  });

  it('dates a move in a faster clip by the clip rate, never before the clip', () => {
    const fast = avoiding({ clips: [clip('a', 0, 1000), clip('b', 3000, 9000, { rate: 2 })] });
    expect(positions(avoidPointer(fast, [click(5000, 0.8, 0.6)]))?.at(-1)?.sourceTimeMs).toBe(4600);
    expect(positions(avoidPointer(fast, [click(3100, 0.8, 0.6)]))?.at(-1)?.sourceTimeMs).toBe(3000);
  });

  it.each<[string, VideoInteractionEvent[], Partial<VideoEditProject>]>([
    ['activity away from the camera', [click(3000, 0.3, 0.3)], {}],
    ['activity outside the crop', [click(3000, 0.8, 0.6)], { crop: { x: 0, y: 0, width: 0.5, height: 0.5 } }],
  ])('keeps the camera in place for %s', (_name, events, extra) => {
    expect(positions(avoidPointer(avoiding(extra), events))).toEqual([{ sourceTimeMs: 0, rect: CAMERA }]);
  });

  it('leaves a project without an avoiding version as it is', () => {
    const p = project();
    expect(avoidPointer(p, [click(3000, 0.8, 0.6)])).toBe(p);
    const once = avoidPointer(avoiding(), [click(3000, 0.8, 0.6)]);
    expect(avoidPointer(once, [click(3000, 0.8, 0.6)])).toBe(once);
  });
});

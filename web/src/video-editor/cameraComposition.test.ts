import { describe, expect, it } from 'vitest';
import { addPresetVersion, applyLayout, changeCamera, currentLayout, pipRect, setAvoidPointer, SIDE_BY_SIDE_CAMERA } from './cameraComposition';
import { activeVersion, cameraInEffect, ensureVersions, versionsOf, VERTICAL_CAPTION_STYLE, STANDARD_CAPTION_STYLE } from './outputVersions';
import { project, SESSION_ID } from './testProject';
import type { VideoCameraLayer, VideoEditProject } from './types';

const CURRENT = 'Current version';
const ids = () => {
  let n = 0;
  return () => `v${++n}`;
};

const cameraLayer: VideoCameraLayer = {
  visible: true,
  rect: { x: 0.7, y: 0.7, width: 0.25, height: 0.25 },
  shape: 'rounded',
  recordedPositions: [{ sourceTimeMs: 0, rect: { x: 0.7, y: 0.7, width: 0.25, height: 0.25 } }],
};

function withCamera(layer: Partial<VideoCameraLayer> = {}): VideoEditProject {
  return project({
    source: {
      ...project().source,
      camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 },
    },
    camera: { ...cameraLayer, ...layer },
  });
}

describe('preset versions', () => {
  it('gives a project without versions "Current version" and the active portrait with its captions and guide', () => {
    const next = addPresetVersion(project(), 'portrait9x16', 'Portrait', CURRENT, ids());
    expect(versionsOf(next).map((v) => [v.name, v.canvas.widthPixels, v.canvas.heightPixels])).toEqual([
      ['Current version', 1920, 1080],
      ['Portrait', 1080, 1920],
    ]);
    expect(activeVersion(next)).toMatchObject({ id: 'v2', captionStyle: VERTICAL_CAPTION_STYLE, canvas: { safeArea: 'verticalVideo', padding: 0.04 } });
    expect(next.revision).toBe(1);
  });

  it('carries a visible camera over as picture in picture, moved to the top right in a portrait', () => {
    const portrait = activeVersion(addPresetVersion(withCamera(), 'portrait9x16', 'Portrait', CURRENT, ids()));
    const h = Math.min(0.32, ((0.24 * 1080) / 1920) * (720 / 1280));
    expect(portrait?.camera).toEqual({ visible: true, shape: 'rounded', rect: { x: 0.7, y: 0.12, width: 0.24, height: h } });
    expect(portrait).toMatchObject({ cameraAnchor: 'canvas', cameraAvoidsPointer: false });

    const landscape = activeVersion(addPresetVersion(withCamera(), 'landscape16x9', 'Landscape', CURRENT, ids()));
    expect(landscape?.camera?.rect).toEqual(pipRect({ widthPixels: 1920, heightPixels: 1080 }, { widthPixels: 1280, heightPixels: 720 }));
    expect(landscape).toMatchObject({ captionStyle: STANDARD_CAPTION_STYLE, canvas: { safeArea: 'none' } });
  });

  it('keeps a hidden camera hidden and in place', () => {
    const next = activeVersion(addPresetVersion(withCamera({ visible: false }), 'portrait9x16', 'Portrait', CURRENT, ids()));
    expect(next?.camera).toEqual({ visible: false, shape: 'rounded', rect: cameraLayer.rect });
  });

  it('does nothing at 8 versions', () => {
    let p = ensureVersions(project(), CURRENT, ids());
    for (let i = 0; i < 7; i++) p = addPresetVersion(p, 'square', `S${i}`, CURRENT, () => `s${i}`);
    expect(versionsOf(p)).toHaveLength(8);
    expect(addPresetVersion(p, 'square', 'Ninth', CURRENT)).toBe(p);
  });
});

describe('camera layouts', () => {
  it.each([
    ['sideBySide', { x: 0, y: 0, width: 0.7, height: 1 }, { ...SIDE_BY_SIDE_CAMERA }, true],
    ['pip', undefined, pipRect({ widthPixels: 1920, heightPixels: 1080 }, { widthPixels: 1280, heightPixels: 720 }), true],
    ['screenOnly', undefined, cameraLayer.rect, false],
  ] as const)('%s frames the screen and places the camera', (layout, contentFrame, rect, visible) => {
    const avoiding = setAvoidPointer(withCamera(), true, CURRENT, ids());
    const next = applyLayout(avoiding, layout, CURRENT);
    const version = activeVersion(next);
    expect(version?.canvas.contentFrame).toEqual(contentFrame);
    expect(version?.camera).toEqual({ visible, shape: 'rounded', rect });
    expect(version).toMatchObject({ cameraAnchor: 'canvas', cameraAvoidsPointer: false, canvas: { contentMode: 'fit', manualScale: 1 } });
    expect(currentLayout(next)).toBe(layout);
  });

  it('needs a camera layer', () => {
    const p = project();
    expect(applyLayout(p, 'pip', CURRENT)).toBe(p);
    expect(setAvoidPointer(p, true, CURRENT)).toBe(p);
    expect(changeCamera(p, cameraLayer)).toBe(p);
  });

  it('refuses pointer avoidance side by side', () => {
    const side = applyLayout(withCamera(), 'sideBySide', CURRENT, ids());
    expect(setAvoidPointer(side, true, CURRENT)).toBe(side);
  });

  it('turns avoidance off when a manual change moves the camera, and keeps it for a change of shape', () => {
    const avoiding = setAvoidPointer(withCamera(), true, CURRENT, ids());
    const layer = cameraInEffect(avoiding) as VideoCameraLayer;
    expect(activeVersion(changeCamera(avoiding, { ...layer, shape: 'circle' }))?.cameraAvoidsPointer).toBe(true);
    const moved = changeCamera(avoiding, { ...layer, rect: { ...layer.rect, x: 0.1 } });
    expect(activeVersion(moved)).toMatchObject({ cameraAvoidsPointer: false, camera: { rect: { x: 0.1 } } });
  });

  it('changes the project camera while there are no versions', () => {
    const p = withCamera();
    const next = changeCamera(p, { ...cameraLayer, mirrored: true });
    expect(next.camera?.mirrored).toBe(true);
    expect(next.outputVersions).toBeUndefined();
  });
});

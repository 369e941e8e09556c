import { describe, expect, it } from 'vitest';
import { ensureVersions, updateActiveVersion, type OutputCanvas } from './outputVersions';
import { cropPlacement, previewLayout, safeAreaInsets, PLAIN_BACKGROUND } from './previewLayout';
import { project } from './testProject';

const withCanvas = (change: Partial<OutputCanvas>, crop = { x: 0, y: 0, width: 1, height: 1 }) => {
  const start = ensureVersions(project({ crop }), 'Current version', () => 'v1');
  return updateActiveVersion(start, (v) => ({ ...v, canvas: { ...v.canvas, ...change } }), 'Current version');
};

describe('preview layout', () => {
  it('fills the cropped size on a plain background without versions', () => {
    expect(previewLayout(project({ crop: { x: 0.25, y: 0, width: 0.5, height: 0.333 } }))).toMatchObject({
      canvasWidth: 960,
      canvasHeight: 358,
      content: { x: 0, y: 0, width: 960, height: 358 },
      background: PLAIN_BACKGROUND,
    });
  });

  it.each([
    ['fit on a portrait canvas', { preset: 'custom', widthPixels: 1080, heightPixels: 1920 }, { x: 0, y: 656.25, width: 1080, height: 607.5 }],
    ['fit with padding of the smaller side', { preset: 'custom', widthPixels: 1080, heightPixels: 1920, padding: 0.1 }, { x: 108, y: 717, width: 864, height: 486 }],
    ['fill on a portrait canvas', { preset: 'custom', widthPixels: 1080, heightPixels: 1920, contentMode: 'fill' }, { x: -1166.67, y: 0, width: 3413.33, height: 1920 }],
    ['manual scale on the fit and offsets of the canvas', { preset: 'custom', widthPixels: 1080, heightPixels: 1920, contentMode: 'manual', manualScale: 2, offsetX: 0.1, offsetY: -0.25 }, { x: -432, y: -127.5, width: 2160, height: 1215 }],
    ['inside the content frame', { contentFrame: { x: 0, y: 0, width: 0.7, height: 1 } }, { x: 0, y: 162, width: 1344, height: 756 }],
  ] as const)('%s', (_name, canvas, content) => {
    const layout = previewLayout(withCanvas(canvas as Partial<OutputCanvas>));
    for (const key of ['x', 'y', 'width', 'height'] as const) expect(layout.content[key]).toBeCloseTo(content[key], 0);
  });

  it.each([
    ['a landscape picture on a portrait canvas', { widthPixels: 1080, heightPixels: 1920 }, { x: -1.0802, y: 0, width: 3.1605, height: 1 }],
    ['a landscape picture on a wider canvas', { widthPixels: 2560, heightPixels: 1080 }, { x: 0, y: -0.1667, width: 1, height: 1.3333 }],
  ] as const)('lays a blurred background over the whole canvas: %s', (_name, size, backdrop) => {
    const layout = previewLayout(withCanvas({ preset: 'custom', ...size, background: { kind: 'blur', color: '#111827FF', secondaryColor: '#334155FF', angleDegrees: 135 } }));
    for (const key of ['x', 'y', 'width', 'height'] as const) expect(layout.backdrop?.[key]).toBeCloseTo(backdrop[key], 3);
    expect(previewLayout(withCanvas({ preset: 'custom', ...size })).backdrop).toBeNull();
  });

  it('keeps an available box of at least 2 pixels', () => {
    const layout = previewLayout(withCanvas({ preset: 'custom', widthPixels: 2, heightPixels: 2, padding: 0.4 }));
    expect(layout.content.width).toBeCloseTo(2);
  });

  it('shows only the crop of the source', () => {
    expect(cropPlacement({ x: 0.25, y: 0.5, width: 0.5, height: 0.25 })).toEqual({ x: -0.5, y: -2, width: 2, height: 4 });
  });

  it.each([
    ['verticalVideo', { top: 0.08, right: 0.07, bottom: 0.16, left: 0.07 }],
    ['squareSocial', { top: 0.06, right: 0.06, bottom: 0.06, left: 0.06 }],
    ['none', null],
  ] as const)('insets the %s guide', (safeArea, insets) => {
    expect(safeAreaInsets(safeArea)).toEqual(insets);
  });
});

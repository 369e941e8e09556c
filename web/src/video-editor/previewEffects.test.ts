import { describe, expect, it } from 'vitest';
import { applyZoom, centredZoom, effectsAt, frameZoom, styledText, zoomScaleAt } from './previewEffects';
import { VERTICAL_CAPTION_STYLE, type OutputVersion } from './outputVersions';
import { zoom } from './testProject';
import type { ZoomEffect } from './previewEffects';
import type { VideoEditEffect } from './types';

const zoomEffect = (...args: Parameters<typeof zoom>) => zoom(...args) as ZoomEffect;
const effect = (kind: string, id: string, startMs = 0, endMs = 1000, extra: Record<string, unknown> = {}): VideoEditEffect => ({ kind, id, startMs, endMs, ...extra });

describe('effects at a time', () => {
  it('keeps start ≤ t < end and stacks by kind, then project order', () => {
    const effects = [
      effect('text', 'caption'),
      effect('arrow', 'arrow'),
      effect('interaction', 'pointer'),
      effect('ellipse', 'ellipse'),
      effect('number', 'number'),
      effect('redaction', 'r1'),
      effect('rectangle', 'rectangle'),
      effect('highlight', 'highlight'),
      effect('zoom', 'zoom'),
      effect('redaction', 'r2'),
      effect('freeze', 'freeze'),
      effect('text', 'hidden', 0, 1000, { visible: false }),
      effect('arrow', 'ended', 0, 500),
      effect('arrow', 'later', 501, 900),
    ];
    expect(effectsAt(effects, 500).map((e) => e.id)).toEqual([
      'freeze', 'zoom', 'r1', 'r2', 'highlight', 'ellipse', 'rectangle', 'arrow', 'caption', 'number', 'pointer',
    ]);
  });

  it('gives captions the version caption style on the canvas, and leaves other texts alone', () => {
    const version = { captionStyle: VERTICAL_CAPTION_STYLE } as OutputVersion;
    const rect = { x: 0.1, y: 0.1, width: 0.5, height: 0.1 };
    expect(styledText(effect('text', 'caption-zh-3', 0, 1, { rect, fontScale: 0.05 }), version)).toMatchObject({ rect: VERTICAL_CAPTION_STYLE.rect, fontScale: 0.03, anchor: 'canvas' });
    expect(styledText(effect('text', 'caption-fr-3', 0, 1, { rect }), version)).toMatchObject({ rect });
    expect(styledText(effect('text', 'caption-en-1', 0, 1, { rect }), undefined)).toMatchObject({ rect });
  });
});

describe('zoom strength', () => {
  const z = zoomEffect('z', 0, 2000, { scale: 3 });
  it.each([
    [0, 1],
    [125, 2],
    [250, 3],
    [1000, 3],
    [1750, 3],
    [1875, 2],
    [1999, 1 + 2 * (3 * 0.004 ** 2 - 2 * 0.004 ** 3)],
    [2000, 1],
  ])('a 2 s zoom at %i ms has scale %d', (t, expected) => {
    expect(zoomScaleAt(z, t)).toBeCloseTo(expected, 6);
  });

  it('reaches full strength only between 250 and 1,750 ms', () => {
    expect(zoomScaleAt(z, 249)).toBeLessThan(3);
    expect(zoomScaleAt(z, 1751)).toBeLessThan(3);
  });

  it('ramps a 100 ms zoom over half its length', () => {
    expect(zoomScaleAt(zoomEffect('short', 0, 100, { scale: 2 }), 50)).toBe(2);
  });

  it('keeps the centre still and moves a redaction with the content under a plain 2× zoom', () => {
    const t = centredZoom(zoomEffect('z', 0, 2000, { scale: 2, center: { x: 0.5, y: 0.5 } }), 1000);
    expect([applyZoom(t, { x: 0.4, y: 0.4 }), applyZoom(t, { x: 0.6, y: 0.6 })]).toEqual([
      { x: expect.closeTo(0.3, 9), y: expect.closeTo(0.3, 9) },
      { x: expect.closeTo(0.7, 9), y: expect.closeTo(0.7, 9) },
    ]);
    const corner = centredZoom(zoomEffect('c', 0, 2000, { scale: 2, center: { x: 0, y: 1 } }), 1000);
    expect(applyZoom(corner, { x: 0, y: 1 })).toEqual({ x: 0, y: 1 });
  });
});

describe('the zoom framing the picture', () => {
  const plain = zoomEffect('plain', 0, 5000);
  const following = zoomEffect('follow', 0, 5000, { followCursor: true });
  const lateFollowing = zoomEffect('late', 3000, 5000, { followCursor: true });
  it.each([
    ['no zoom', [], 1000, 1000, null, false, 1000],
    ['a plain zoom', [plain], 1000, 1000, 'plain', false, 1000],
    ['a following zoom outside a freeze', [following], 1000, 1000, 'follow', true, 1000],
    ['a following zoom read at the freeze start', [following], 4000, 2000, 'follow', true, 2000],
    ['a following zoom that starts inside the freeze', [lateFollowing], 4000, 2000, null, false, 4000],
    ['a plain zoom inside a freeze', [plain], 4000, 2000, 'plain', false, 4000],
  ] as const)('%s', (_name, effects, t, camera, id, follow, evaluationMs) => {
    const framed = frameZoom(effects, t, camera);
    expect({ id: framed.zoom?.id ?? null, follow: framed.follow, evaluationMs: framed.evaluationMs }).toEqual({ id, follow, evaluationMs });
  });
});

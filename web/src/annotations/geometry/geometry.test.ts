import type { Annotation, PathAnnotation, Point, Rect } from '../model/types';
import { SAMPLES, documentWith, image } from '../testing/fixtures';
import { annotationBounds } from './bounds';
import { axisLock, constrain45, rectFromDrag, symmetricSegment } from './constraints';
import { carryIntoCrop, cropContentEdges, cropPixelRect, transformCropFrame } from './crop';
import { controlThrough, curveExtent, curveMiddle } from './curve';
import { dragHandle } from './dragHandle';
import { inlineTagLayout } from './layout';
import { moveAnnotation, movePixels, pasteAnnotation, pasteOffset } from './move';
import { resizeRect } from './resize';
import { selectionHandles } from './selectionHandles';
import { replaceImage, rotateContentEdges, rotateDocument } from './rotate';
import { snapPoint, snapRect, snapTargets } from './snap';
import { estimateText, layoutTextBlock, normalizeText } from './text';

const square = { width: 1000, height: 1000 };
const measure = estimateText;

describe('text', () => {
  it.each([
    ['a\r\nb\rc', 'a\nb\nc'],
    ['\tx', '    x'],
    ['x'.repeat(600), 'x'.repeat(500)],
    [`${'x'.repeat(499)}😀`, 'x'.repeat(499)],
  ])('normalises %j', (text, expected) => {
    expect(normalizeText(text)).toBe(expected);
  });

  it('lays out a block: empty lines count, width never below half the size, baseline from "Mg"', () => {
    const block = layoutTextBlock('ab\n\nabcd', 20, measure);
    expect(block).toEqual({ lines: ['ab', '', 'abcd'], width: 48, height: 75, lineHeight: 25, baseline: (25 - 20) / 2 + 16 });
    expect(layoutTextBlock('', 20, measure).width).toBe(10);
    expect(estimateText('日本', 10).width).toBe(20);
  });

  it('places a tag bubble right or left of its anchor dot', () => {
    const tag = { ...SAMPLES.tag, anchor: { x: 0.5, y: 0.5 }, fontSize: 0.1, text: 'ab' };
    const right = inlineTagLayout(tag, square, measure);
    // r = 100: font 88, dot 27, padding 45 / 20; text width 2 × 0.6 × 88.
    expect(right.bubble).toEqual({ x: 554, y: 500 - (110 + 40) / 2, width: 105.6 + 90, height: 150 });
    const left = inlineTagLayout({ ...tag, direction: 'left' }, square, measure);
    expect(left.bubble.x).toBeCloseTo(500 - 54 - 195.6, 9);
    expect(left.bounds.x + left.bounds.width).toBe(527);
  });
});

describe('curves and bounds', () => {
  const s = { x: 0, y: 0 };
  const e = { x: 1, y: 0 };
  it('a control through a point makes the curve pass it at the middle; the extent includes the bulge', () => {
    const c = controlThrough(s, e, { x: 0.5, y: 0.4 });
    expect(c).toEqual({ x: 0.5, y: 0.8 });
    expect(curveMiddle(s, e, c)).toEqual({ x: 0.5, y: 0.4 });
    expect(curveExtent(s, e, c)).toEqual({ minimumX: 0, minimumY: 0, maximumX: 1, maximumY: 0.4 });
  });

  it.each<[string, Annotation, Rect]>([
    ['a qr near the right edge is cut to stay square inside', { ...SAMPLES.qr, origin: { x: 0.9, y: 0.1 }, size: 0.3 }, { x: 0.9, y: 0.1, width: 0.1, height: 0.1 }],
    ['a number spans its radius, clipped', { ...SAMPLES.number, center: { x: 0.01, y: 0.5 }, strokeWidth: 0.025 }, { x: 0, y: 0.475, width: 0.035, height: 0.05 }],
    ['a brush stroke widens by half its diameter', SAMPLES.mosaicStroke, { x: 0.28, y: 0.28, width: 0.14, height: 0.04 }],
    ['a legacy text', { ...SAMPLES.text, textLayout: undefined, origin: { x: 0.9, y: 0.5 }, fontSize: 0.05 }, { x: 0.9, y: 0.5, width: 0.1, height: 0.05 }],
  ])('bounds: %s', (_, a, expected) => {
    const b = annotationBounds(a, square, measure);
    for (const key of ['x', 'y', 'width', 'height'] as const) expect(b[key]).toBeCloseTo(expected[key], 12);
  });
});

describe('moving', () => {
  it.each<[string, Annotation, Point, Partial<Annotation>]>([
    ['a rect at the right border stays', { ...SAMPLES.rectangle, rect: { x: 0.8, y: 0.1, width: 0.2, height: 0.1 } }, { x: 0.1, y: 0 }, {}],
    ['an arrow out to the left stays when pushed further', { ...SAMPLES.arrow, start: { x: -0.1, y: 0.5 }, end: { x: 0.2, y: 0.5 } }, { x: -0.1, y: 0 }, {}],
    ['an arrow out to the left moves right', { ...SAMPLES.arrow, start: { x: -0.1, y: 0.5 }, end: { x: 0.2, y: 0.5 } }, { x: 0.1, y: 0 }, { start: { x: 0, y: 0.5 }, end: { x: 0.3, y: 0.5 } } as Partial<PathAnnotation>],
    ['a pen is clamped at the border', SAMPLES.pen, { x: -0.5, y: 0 }, { points: [{ x: 0, y: 0.1 }, { x: 0.1, y: 0.2 }] }],
  ])('%s', (_, a, delta, changed) => {
    expect(moveAnnotation(a, delta, square, measure)).toEqual({ ...a, ...changed });
  });

  it('nudges by whole pixels from the rounded bounds', () => {
    const a = { ...SAMPLES.rectangle, rect: { x: 0.1004, y: 0.1, width: 0.2, height: 0.1 } };
    expect(movePixels(a, 1, 0, square, measure)).toMatchObject({ rect: { x: 0.101 } });
  });

  it('pastes n offsets away: 24 px at scale 1 and 48 px at 2 for the second paste; mirrored next to the border', () => {
    const copied = { ...SAMPLES.rectangle, rect: { x: 0.1, y: 0.1, width: 0.1, height: 0.1 } };
    const at = (offset: number, a: Annotation = copied) => pasteAnnotation(documentWith([a]), a, 'copy', offset, measure).annotations[1]!;
    expect(pasteOffset(2, 1)).toBe(24);
    expect(pasteOffset(2, 2)).toBe(48);
    expect(pasteOffset(1, 0.5)).toBe(12);
    expect(at(24)).toMatchObject({ id: 'copy', rect: { x: 0.124, y: 0.124 } });
    expect(at(48)).toMatchObject({ rect: { x: 0.148, y: 0.148 } });
    const atBorder = { ...copied, rect: { x: 0.9, y: 0.1, width: 0.1, height: 0.1 } };
    expect(at(24, atBorder)).toMatchObject({ rect: { x: 0.876, y: 0.124 } });
  });

  it.each<[string, () => unknown, string]>([
    ['1,000 annotations', () => pasteAnnotation(documentWith(Array.from({ length: 1000 }, (_, i) => ({ ...SAMPLES.rectangle, id: `r${i}` }))), SAMPLES.rectangle, 'new', 12), 'The annotation document has too many annotations.'],
    ['a used id', () => pasteAnnotation(documentWith([SAMPLES.rectangle]), SAMPLES.rectangle, 'rectangle', 12), 'The annotation copy is invalid.'],
    ['an infinite offset', () => pasteAnnotation(documentWith([SAMPLES.rectangle]), SAMPLES.rectangle, 'new', Infinity), 'The annotation copy is invalid.'],
  ])('paste refuses %s', (_, paste, message) => {
    expect(paste).toThrow(message);
  });
});

describe('resizing', () => {
  const r = { x: 0.4, y: 0.4, width: 0.2, height: 0.2 };
  it.each<[string, Rect, Parameters<typeof resizeRect>[1], Point, Parameters<typeof resizeRect>[3], Rect]>([
    ['east past the west edge stops at the minimum', r, 'east', { x: 0.1, y: 0.5 }, {}, { x: 0.4, y: 0.4, width: 0.005, height: 0.2 }],
    ['south-east follows the pointer', r, 'southEast', { x: 0.7, y: 0.9 }, {}, { x: 0.4, y: 0.4, width: 0.3, height: 0.5 }],
    ['from the centre at x = 0.1 never passes the border', { x: 0.05, y: 0.4, width: 0.1, height: 0.2 }, 'east', { x: 0.5, y: 0.5 }, { fromCenter: true }, { x: 0, y: 0.4, width: 0.2, height: 0.2 }],
    ['a square aspect grows the other axis about the fixed corner', r, 'southEast', { x: 0.8, y: 0.5 }, { aspectRatio: 1 }, { x: 0.4, y: 0.4, width: 0.4, height: 0.4 }],
    ['a square aspect is scaled back inside', r, 'southEast', { x: 1, y: 0.5 }, { aspectRatio: 1 }, { x: 0.4, y: 0.4, width: 0.6, height: 0.6 }],
    ['an edge handle with aspect keeps the middle of the other axis', r, 'east', { x: 0.8, y: 0.5 }, { aspectRatio: 1 }, { x: 0.4, y: 0.3, width: 0.4, height: 0.4 }],
  ])('%s', (_, rect, handle, p, options, expected) => {
    expect(resizeRect(rect, handle, p, options)).toEqual(expected);
  });

  it('straightens an arrow whose bend is dragged within half a pixel of the chord middle', () => {
    const arrow: PathAnnotation = { ...SAMPLES.arrow, start: { x: 0.2, y: 0.5 }, end: { x: 0.8, y: 0.5 }, control: { x: 0.5, y: 0.8 } };
    expect(dragHandle(arrow, 'bend', { x: 0.5004, y: 0.5 }, square)).not.toHaveProperty('control');
    expect(dragHandle(arrow, 'bend', { x: 0.5, y: 0.6 }, square)).toMatchObject({ control: { x: 0.5, y: 0.7 } });
    expect(dragHandle(arrow, 'end', { x: 0.8, y: 0.7 }, square)).toMatchObject({ end: { x: 0.8, y: 0.7 }, control: { x: 0.5, y: 0.9 } });
  });

  it('resizes a number by its size handle up to the room around it, and a text by its font size', () => {
    const n = { ...SAMPLES.number, center: { x: 0.1, y: 0.5 } };
    expect(dragHandle(n, 'size', { x: 0.5, y: 0.5 }, square)).toMatchObject({ strokeWidth: 0.1 });
    const text = { ...SAMPLES.text, origin: { x: 0.1, y: 0.1 }, fontSize: 0.1, text: 'ab' };
    const b = annotationBounds(text, square, measure);
    const grown = dragHandle(text, 'southEast', { x: b.x + 2 * b.width, y: b.y + 2 * b.height }, square, {}, measure);
    expect(grown).toMatchObject({ fontSize: 0.2, origin: { x: 0.1, y: 0.1 } });
  });

  it('a qr keeps its square and stays inside the image', () => {
    const qr = { ...SAMPLES.qr, origin: { x: 0.5, y: 0.5 }, size: 0.2 };
    expect(dragHandle(qr, 'southEast', { x: 1, y: 0.9 }, square)).toMatchObject({ origin: { x: 0.5, y: 0.5 }, size: 0.5 });
    expect(dragHandle(qr, 'east', { x: 0.6, y: 0.6 }, { width: 2000, height: 1000 })).toMatchObject({ size: 0.2 });
  });

  it('scaling a brush stroke up keeps its diameter, scaling it down thins it', () => {
    const stroke = { ...SAMPLES.mosaicStroke, points: [{ x: 0.3, y: 0.3 }, { x: 0.5, y: 0.5 }], diameter: 0.04 };
    expect(dragHandle(stroke, 'southEast', { x: 0.7, y: 0.7 }, square)).toMatchObject({ diameter: 0.04, points: [{ x: 0.3, y: 0.3 }, { x: 0.7, y: 0.7 }] });
    expect((dragHandle(stroke, 'southEast', { x: 0.4, y: 0.4 }, square) as { diameter: number }).diameter).toBeCloseTo(0.02, 12);
  });
});

describe('snapping', () => {
  const wide = { width: 1000, height: 500 };
  const targets = snapTargets([], [], { x: [0, 1], y: [0, 1] }, wide);
  it.each([
    [505, 0.5],
    [507, 0.507],
    [995, 1],
  ])('a point at x = %i px snaps to %s', (px, x) => {
    expect(snapPoint({ x: px / 1000, y: 0.3 }, targets, wide).point.x).toBe(x);
  });

  it('a rect applies the smallest correction of left, centre and right, with a guide', () => {
    const other = { ...SAMPLES.rectangle, rect: { x: 0.2, y: 0.1, width: 0.1, height: 0.1 } };
    const t = snapTargets([other], [], { x: [0, 1], y: [0, 1] }, square);
    const { rect, guides } = snapRect({ x: 0.304, y: 0.6, width: 0.1, height: 0.1 }, t, square);
    expect(rect.x).toBeCloseTo(0.3, 12);
    expect(guides).toEqual([{ axis: 'vertical', position: expect.closeTo(0.3, 12) }]);
  });

  it('content edges count only near the range being snapped', () => {
    const edge = { axis: 'vertical' as const, position: 0.25, start: 0, end: 0.2 };
    expect(snapTargets([], [edge], { x: [0.2, 0.3], y: [0.1, 0.3] }, square).x).toContain(0.25);
    expect(snapTargets([], [edge], { x: [0.2, 0.3], y: [0.5, 0.6] }, square).x).not.toContain(0.25);
  });
});

describe('drawing constraints', () => {
  const hd = { width: 1920, height: 1080 };
  it('Shift makes a 200 × 100 px drag a 200 px square', () => {
    const r = rectFromDrag({ x: 0.1, y: 0.1 }, { x: 0.1 + 200 / 1920, y: 0.1 + 100 / 1080 }, hd, { square: true });
    expect([r.width * 1920, r.height * 1080].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([200, 200]);
  });

  it('a drag past the border is scaled down uniformly about the start', () => {
    expect(rectFromDrag({ x: 0.8, y: 0.5 }, { x: 1.2, y: 0.7 }, square, {})).toEqual({ x: 0.8, y: 0.5, width: expect.closeTo(0.2, 12), height: expect.closeTo(0.1, 12) });
    expect(rectFromDrag({ x: 0.5, y: 0.5 }, { x: 0.6, y: 0.3 }, square, { fromCenter: true })).toEqual({ x: 0.4, y: expect.closeTo(0.3, 12), width: expect.closeTo(0.2, 12), height: expect.closeTo(0.4, 12) });
  });

  it.each<[Point, Point]>([
    [{ x: 0.7, y: 0.52 }, { x: 0.7, y: 0.5 }],
    [{ x: 0.52, y: 0.7 }, { x: 0.5, y: 0.7 }],
  ])('axis lock of %j gives %j', (p, expected) => {
    expect(axisLock({ x: 0.5, y: 0.5 }, p, square)).toEqual(expected);
  });

  it('45° lines and symmetric segments stay inside the image', () => {
    const end = constrain45({ x: 0.5, y: 0.5 }, { x: 0.9, y: 0.85 }, square);
    const leg = Math.hypot(0.4, 0.35) / Math.SQRT2;
    expect(end.x).toBeCloseTo(0.5 + leg, 12);
    expect(end.y).toBeCloseTo(0.5 + leg, 12);
    expect(constrain45({ x: 0.5, y: 0.5 }, { x: 1.5, y: 1.4 }, square)).toEqual({ x: expect.closeTo(1, 12), y: expect.closeTo(1, 12) });
    expect(symmetricSegment({ x: 0.2, y: 0.5 }, { x: 0.5, y: 0.5 })).toEqual({ start: { x: 0, y: 0.5 }, end: { x: 0.4, y: 0.5 } });
  });
});

describe('crop, rotation and image replacement', () => {
  const leftHalf = { x: 0, y: 0, width: 0.5, height: 1 };
  const cropped = { ...image(500, 1000) };

  it('cropping to the left half keeps arrow pixels and drops what lies in the right half', () => {
    const doc = documentWith([
      { ...SAMPLES.arrow, strokeWidth: 0.006 },
      { ...SAMPLES.rectangle, id: 'gone', rect: { x: 0.6, y: 0.1, width: 0.2, height: 0.2 } },
      { ...SAMPLES.pen, id: 'gone-pen', points: [{ x: 0.6, y: 0.1 }, { x: 0.9, y: 0.2 }] },
      { ...SAMPLES.rectangle, id: 'cut', rect: { x: 0.4, y: 0.1, width: 0.2, height: 0.2 } },
      { ...SAMPLES.text, fontSize: 0.06 },
    ], 'cut');
    const next = carryIntoCrop(doc, leftHalf, cropped);
    expect(next.annotations.map((a) => a.id)).toEqual(['arrow', 'cut', 'text']);
    expect(next.annotations[0]).toMatchObject({ strokeWidth: 0.012, start: { x: 0.2, y: 0.1 }, end: { x: 0.8, y: 0.3 } });
    expect(next.annotations[1]).toMatchObject({ rect: { x: 0.8, y: 0.1, width: 0.2, height: 0.2 } });
    expect(next.annotations[2]).toMatchObject({ fontSize: 0.06, origin: { x: 0.2, y: 0.8 } });
    expect(next).toMatchObject({ crop: { x: 0, y: 0, width: 1, height: 1 }, selectedId: null, image: cropped });
  });

  it('content edges follow the crop or leave with it', () => {
    const edges = [
      { axis: 'vertical', position: 0.25, start: 0.1, end: 0.9 },
      { axis: 'vertical', position: 0.75, start: 0.1, end: 0.9 },
      { axis: 'horizontal', position: 0.5, start: 0.4, end: 0.9 },
    ];
    expect(cropContentEdges(edges, leftHalf)).toEqual([
      { axis: 'vertical', position: 0.5, start: 0.1, end: 0.9 },
      { axis: 'horizontal', position: 0.5, start: 0.8, end: 1 },
    ]);
    expect(cropContentEdges([{ axis: 'vertical', position: 0.5, start: 0.2, end: 0.1 }], leftHalf)).toEqual([]);
  });

  it('turns a 200 × 100 image: points, rects and font sizes keep their pixels', () => {
    const doc = documentWith([
      { ...SAMPLES.measurement, start: { x: 0.25, y: 0.5 }, end: { x: 0.5, y: 0.5 } },
      { ...SAMPLES.rectangle, rect: { x: 0.1, y: 0.2, width: 0.3, height: 0.4 } },
      { ...SAMPLES.text, fontSize: 0.1 },
    ], null, image(200, 100));
    const next = rotateDocument(doc, image(100, 200));
    expect(next.annotations[0]).toMatchObject({ start: { x: 0.5, y: 0.25 } });
    expect(next.annotations[1]).toMatchObject({ rect: { x: expect.closeTo(0.4, 12), y: 0.1, width: 0.4, height: 0.3 } });
    expect(next.annotations[2]).toMatchObject({ fontSize: 0.05 });
    expect(rotateContentEdges([{ axis: 'vertical', position: 0.2, start: 0.1, end: 0.3 }, { axis: 'horizontal', position: 0.2, start: 0.1, end: 0.3 }])).toEqual([
      { axis: 'horizontal', position: 0.2, start: 0.7, end: 0.9 },
      { axis: 'vertical', position: 0.8, start: 0.1, end: 0.3 },
    ]);
    expect(() => rotateDocument(doc, image(100, 0))).toThrow('The annotation image dimensions are invalid.');
  });

  it('replacing the image keeps pixel positions from the top-left', () => {
    const doc = documentWith([{ ...SAMPLES.rectangle, rect: { x: 0.5, y: 0.5, width: 0.1, height: 0.1 }, strokeWidth: 0.01 }], null, image(1000, 1000));
    const next = replaceImage(doc, image(2000, 1000));
    expect(next.annotations[0]).toMatchObject({ rect: { x: 0.25, y: 0.5, width: 0.05, height: 0.1 }, strokeWidth: 0.01 });
    expect(() => replaceImage(doc, image(2000.5, 1000))).toThrow('The annotation image dimensions are invalid.');
  });

  it.each<[Parameters<typeof transformCropFrame>[1], Point, Rect]>([
    ['move', { x: 0.5, y: 0 }, { x: 0.5, y: 0.2, width: 0.5, height: 0.5 }],
    ['west', { x: 0.6, y: 0 }, { x: 0.69, y: 0.2, width: 0.01, height: 0.5 }],
    ['northWest', { x: -0.5, y: -0.5 }, { x: 0, y: 0, width: 0.7, height: 0.7 }],
  ])('crop frame %s by %j', (handle, delta, expected) => {
    expect(transformCropFrame({ x: 0.2, y: 0.2, width: 0.5, height: 0.5 }, handle, delta)).toEqual(expected);
  });

  it('rounds a crop to pixels inside the image', () => {
    expect(cropPixelRect({ x: 0.9996, y: 0, width: 0.0004, height: 1 }, 1000, 10)).toEqual({ x: 1000, y: 0, width: 1, height: 10 });
  });
});

describe('selection handles', () => {
  it('points for lines and measurements, a size handle for numbers, a frame for the rest', () => {
    const arrow = { ...SAMPLES.arrow, start: { x: 0, y: 0 }, end: { x: 1, y: 0 }, control: { x: 0.5, y: 0.8 } };
    expect(selectionHandles(arrow, square, measure)).toEqual({
      type: 'points',
      handles: [
        { name: 'start', point: { x: 0, y: 0 } },
        { name: 'end', point: { x: 1, y: 0 } },
        { name: 'bend', point: { x: 0.5, y: 0.4 } },
      ],
    });
    expect(selectionHandles({ ...SAMPLES.number, center: { x: 0.99, y: 0.5 }, strokeWidth: 0.025 }, square, measure)).toEqual({ type: 'points', handles: [{ name: 'size', point: { x: 1, y: 0.525 } }] });
    const frame = selectionHandles({ ...SAMPLES.pen, points: [{ x: 0.1, y: 0.2 }, { x: 0.3, y: 0.6 }] }, square, measure);
    expect(frame.type === 'frame' && frame.frame).toEqual({ x: 0.1, y: 0.2, width: expect.closeTo(0.2, 12), height: expect.closeTo(0.4, 12) });
    expect(frame.type === 'frame' && frame.handles.map((h) => h.name)).toEqual(['northWest', 'north', 'northEast', 'east', 'southEast', 'south', 'southWest', 'west']);
  });
});

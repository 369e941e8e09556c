import type { Annotation, AnnotationDocument, PathAnnotation, ShapeAnnotation } from './types';
import {
  addAnnotation,
  applyStyle,
  deleteSelected,
  documentToJson,
  newDocument,
  nextStepNumber,
  parseDocument,
  selectAnnotation,
  setContent,
  setFill,
  setMosaic,
  setPath,
  setStepNumber,
} from './document';
import { isDocumentValid } from './validate';
import { newAnnotationId } from './ids';
import { SAMPLES, documentWith, image } from '../testing/fixtures';

const withOne = (a: Annotation, overrides: Record<string, unknown> = {}) => documentWith([{ ...a, ...overrides } as Annotation]);
const pointsOf = (n: number) => Array.from({ length: n }, (_, i) => ({ x: (i % 100) / 100, y: 0.5 }));
const penOf = (id: string, n: number): Annotation => ({ ...SAMPLES.pen, id, points: pointsOf(n) });

describe('document validity', () => {
  it('a new document is valid with the full crop and nothing selected', () => {
    const doc = newDocument(image());
    expect(isDocumentValid(doc)).toBe(true);
    expect(doc).toMatchObject({ version: 3, crop: { x: 0, y: 0, width: 1, height: 1 }, annotations: [], selectedId: null });
  });

  it('every sample kind is valid on its own', () => {
    expect(isDocumentValid(documentWith(Object.values(SAMPLES)))).toBe(true);
  });

  it.each<[string, AnnotationDocument, boolean]>([
    ['arrow start at x = -128', withOne(SAMPLES.arrow, { start: { x: -128, y: 0 } }), true],
    ['arrow start at x = -128.5', withOne(SAMPLES.arrow, { start: { x: -128.5, y: 0 } }), false],
    ['measurement point at x = 1.01', withOne(SAMPLES.measurement, { end: { x: 1.01, y: 0.5 } }), false],
    ['rect reaching x + width = 1.0000001', withOne(SAMPLES.rectangle, { rect: { x: 0.5, y: 0, width: 0.5000001, height: 0.5 } }), false],
    ['hdrGain 1 on a qr', withOne(SAMPLES.qr, { hdrGain: 1 }), false],
    ['hdrGain 4.5 on an arrow', withOne(SAMPLES.arrow, { hdrGain: 4.5 }), false],
    ['hdrGain 4 on a number', withOne(SAMPLES.number, { hdrGain: 4 }), true],
    ['hdrGain on a redaction', withOne(SAMPLES.redaction, { hdrGain: 2 }), false],
    ['a blank id', withOne(SAMPLES.rectangle, { id: '  ' }), false],
    ['an eight-digit colour', withOne(SAMPLES.rectangle, { color: '#FF315F80' }), true],
    ['a five-digit colour', withOne(SAMPLES.rectangle, { color: '#ff315' }), false],
    ['a pen of one point', withOne(SAMPLES.pen, { points: [{ x: 0, y: 0 }] }), false],
    ['a blank text', withOne(SAMPLES.text, { text: '  ' }), false],
    ['a text of 501 units', withOne(SAMPLES.text, { text: 'x'.repeat(501) }), false],
    ['an inline text starting outside the image', withOne(SAMPLES.text, { origin: { x: -0.2, y: 1.3 } }), true],
    ['a legacy text starting outside the image', withOne(SAMPLES.text, { origin: { x: -0.2, y: 0.5 }, textLayout: undefined }), false],
    ['a number of 10000', withOne(SAMPLES.number, { value: 10000 }), false],
    ['a number of radius 0', withOne(SAMPLES.number, { strokeWidth: 0 }), false],
    ['a highlight of opacity 0', withOne(SAMPLES.highlight, { opacity: 0 }), false],
    ['a mosaic stroke of strength 65', withOne(SAMPLES.mosaicStroke, { strength: 65 }), false],
    ['a qr of 513 units', withOne(SAMPLES.qr, { data: 'x'.repeat(513) }), false],
    ['an unknown kind', withOne(SAMPLES.rectangle, { kind: 'star' }), false],
    ['two annotations with one id', documentWith([SAMPLES.rectangle, { ...SAMPLES.ellipse, id: 'rectangle' }]), false],
    ['a selection naming no annotation', documentWith([SAMPLES.rectangle], 'gone'), false],
    ['100,000 pen and brush points', documentWith([penOf('a', 60_000), { ...SAMPLES.mosaicStroke, points: pointsOf(40_000) }]), true],
    ['100,001 pen and brush points', documentWith([penOf('a', 60_001), { ...SAMPLES.mosaicStroke, points: pointsOf(40_000) }]), false],
    ['an image of width 0', documentWith([], null, image(0, 10)), false],
    ['an image of fractional height', documentWith([], null, image(10, 10.5)), false],
  ])('%s → valid: %s', (_, doc, valid) => {
    expect(isDocumentValid(doc)).toBe(valid);
  });
});

describe('parse and JSON form', () => {
  it('reads a document without selectedId and writes the project form without image or selection', () => {
    const input = { version: 3, image: image(), crop: { x: 0, y: 0, width: 1, height: 1 }, annotations: [SAMPLES.arrow] };
    const doc = parseDocument(input);
    expect(doc.selectedId).toBeNull();
    const selected = selectAnnotation(doc, 'arrow');
    expect(JSON.parse(JSON.stringify(documentToJson(selected)))).toEqual({
      version: 3,
      crop: { x: 0, y: 0, width: 1, height: 1 },
      annotations: [SAMPLES.arrow],
      selectedId: null,
    });
  });

  it.each([
    ['a version 2 document', { version: 2, image: image(), crop: { x: 0, y: 0, width: 1, height: 1 }, annotations: [] }],
    ['no annotations array', { version: 3, image: image(), crop: { x: 0, y: 0, width: 1, height: 1 } }],
    ['a numeric selectedId', { version: 3, image: image(), crop: { x: 0, y: 0, width: 1, height: 1 }, annotations: [], selectedId: 1 }],
    ['an empty crop', { version: 3, image: image(), crop: { x: 0, y: 0, width: 0, height: 1 }, annotations: [] }],
    ['an array', []],
  ])('refuses %s', (_, value) => {
    expect(() => parseDocument(value)).toThrow('The annotation document is invalid.');
  });
});

describe('operations', () => {
  it('add appends on top and selects; select of an unknown id clears; delete with nothing selected is a no-op', () => {
    const doc = addAnnotation(documentWith([SAMPLES.rectangle]), SAMPLES.ellipse);
    expect(doc.annotations.map((a) => a.id)).toEqual(['rectangle', 'ellipse']);
    expect(doc.selectedId).toBe('ellipse');
    const cleared = selectAnnotation(doc, 'missing');
    expect(cleared.selectedId).toBeNull();
    expect(deleteSelected(cleared)).toBe(cleared);
    expect(deleteSelected(doc).annotations.map((a) => a.id)).toEqual(['rectangle']);
  });

  it('add refuses an annotation that breaks the rules', () => {
    expect(() => addAnnotation(documentWith([]), { ...SAMPLES.qr, hdrGain: 2 })).toThrow('The annotation document is invalid.');
  });

  const style = { color: '#00ff00', colorSpace: 'display-p3' as const, opacity: 0.5, strokeWidth: 0.01 };
  it.each<[string, Annotation, Record<string, unknown>]>([
    ['a spotlight highlight stays', SAMPLES.highlight, {}],
    ['a legacy highlight takes colour and opacity', { ...SAMPLES.highlight, mode: undefined }, { color: '#00ff00', colorSpace: 'display-p3', opacity: 0.5 }],
    ['a mosaic redaction stays', SAMPLES.redaction, {}],
    ['a solid redaction takes the colour', { ...SAMPLES.redaction, mode: 'solid' }, { color: '#00ff00', colorSpace: 'display-p3' }],
    ['a brush stroke stays', SAMPLES.mosaicStroke, {}],
    ['a tag takes colour and opacity, no stroke', SAMPLES.tag, { color: '#00ff00', colorSpace: 'display-p3', opacity: 0.5 }],
    ['an arrow takes everything', SAMPLES.arrow, style],
  ])('apply style: %s', (_, a, changed) => {
    const doc = documentWith([a], a.id);
    const next = applyStyle(doc, style).annotations[0];
    expect(next).toEqual({ ...a, ...changed });
  });

  it('apply style refuses a gain outside 1..4, and a highlight given a gain only takes the gain', () => {
    const doc = documentWith([{ ...SAMPLES.highlight, mode: undefined }], 'highlight');
    expect(() => applyStyle(doc, { hdrGain: 0.5 })).toThrow('Invalid HDR gain.');
    expect(applyStyle(doc, { hdrGain: 2, color: '#00ff00' }).annotations[0]).toEqual({ ...SAMPLES.highlight, mode: undefined, hdrGain: 2 });
  });

  it.each<[string, Partial<ShapeAnnotation>, Parameters<typeof setFill>[1], Partial<ShapeAnnotation>]>([
    ['removing the fill of a borderless shape shows the border', { fillColor: '#111111', borderVisible: false }, { fillColor: null }, { borderVisible: true }],
    ['hiding the border of an unfilled shape fills it with its colour', {}, { borderVisible: false }, { borderVisible: false, fillColor: '#ff315f' }],
    ['a kind change keeps the fields', { fillColor: '#111111' }, { kind: 'ellipse' }, { kind: 'ellipse', fillColor: '#111111' }],
  ])('set fill: %s', (_, before, change, after) => {
    const shape = { ...SAMPLES.rectangle, ...before };
    const next = setFill(documentWith([shape], 'rectangle'), change).annotations[0] as ShapeAnnotation;
    const expected: Record<string, unknown> = { ...shape, ...after };
    if (change.fillColor === null) delete expected.fillColor;
    expect(next).toEqual(expected);
  });

  it('bending a straight arrow pushes its middle 0.15 × min(W, H) to the left of the chord', () => {
    const arrow: PathAnnotation = { ...SAMPLES.arrow, start: { x: 0.2, y: 0.5 }, end: { x: 0.8, y: 0.5 } };
    const curved = setPath(documentWith([arrow], 'arrow', image(1000, 500)), { curved: true }).annotations[0] as PathAnnotation;
    // Perpendicular of a rightward chord in screen space points down (+y); 75 px of 500.
    expect(curved.control).toEqual({ x: 0.5, y: 0.8 });
    const flipped = setPath(documentWith([{ ...arrow, start: { x: 0.2, y: 0.9 }, end: { x: 0.8, y: 0.9 } }], 'arrow', image(1000, 500)), { curved: true });
    expect((flipped.annotations[0] as PathAnnotation).control).toEqual({ x: 0.5, y: 0.6 });
    const straight = setPath(documentWith([curved], 'arrow'), { curved: false, endHead: 'dot' }).annotations[0];
    expect(straight).toEqual({ ...arrow, endHead: 'dot' });
  });

  it.each([
    [10000, 1],
    [2.5, 1],
    [42, 42],
  ])('set step number %s gives %s', (value, result) => {
    const doc = setStepNumber(documentWith([SAMPLES.number], 'number'), value);
    expect((doc.annotations[0] as { value: number }).value).toBe(result);
  });

  it('set mosaic ignores out-of-range values and gives a box only the strength', () => {
    const stroke = documentWith([SAMPLES.mosaicStroke], 'mosaicStroke');
    expect(setMosaic(stroke, { strength: 65 })).toBe(stroke);
    expect(setMosaic(stroke, { strength: 20, diameter: 0.0005 })).toBe(stroke);
    expect(setMosaic(stroke, { strength: 20, diameter: 0.05 }).annotations[0]).toMatchObject({ strength: 20, diameter: 0.05 });
    const box = documentWith([SAMPLES.redaction], 'redaction');
    expect(setMosaic(box, { strength: 30, diameter: 0.05 }).annotations[0]).toEqual({ ...SAMPLES.redaction, strength: 30 });
  });

  it('set content trims and ignores blank or over-long text', () => {
    const doc = documentWith([SAMPLES.text, SAMPLES.qr]);
    expect(setContent(doc, 'text', { text: '  Hi  ' }).annotations[0]).toMatchObject({ text: 'Hi' });
    expect(setContent(doc, 'text', { text: '   ' })).toBe(doc);
    expect(setContent(doc, 'qr', { data: 'y'.repeat(513) })).toBe(doc);
  });

  it.each<[string, number[], number, string[] | undefined, number]>([
    ['no numbers gives the start', [], 1, undefined, 1],
    ['1, 2 and 7 give 8', [1, 2, 7], 1, undefined, 8],
    ['a larger start wins', [1], 5, undefined, 5],
    ['only the given sequence counts', [1, 2, 7], 1, ['n0', 'n1'], 3],
  ])('next step number: %s', (_, values, start, ids, expected) => {
    const doc = documentWith(values.map((value, i) => ({ ...SAMPLES.number, id: `n${i}`, value })));
    expect(nextStepNumber(doc, start, ids && new Set(ids))).toBe(expected);
  });

  it('ids come from randomUUID, else a counter that skips used ids', () => {
    expect(newAnnotationId(undefined, { randomUUID: () => 'u-u-i-d' } as unknown as Crypto)).toBe('u-u-i-d');
    const first = newAnnotationId(undefined, {} as Crypto);
    const n = Number(first.replace('annotation-', ''));
    const doc = documentWith([{ ...SAMPLES.rectangle, id: `annotation-${n + 1}` }]);
    expect(newAnnotationId(doc, {} as Crypto)).toBe(`annotation-${n + 2}`);
  });
});

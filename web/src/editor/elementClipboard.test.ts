import { describe, expect, it } from 'vitest';
import { newDocument, type Annotation, type AnnotationDocument, type ShapeAnnotation } from '../annotations';
import { image, SAMPLES } from '../annotations/testing/fixtures';
import { copySelection, cutSelection, duplicateSelection, pasteClipboard } from './elementClipboard';

const doc: AnnotationDocument = { ...newDocument(image(1000, 1000)), annotations: [SAMPLES.rectangle as Annotation], selectedId: 'rectangle' };
const x = (d: AnnotationDocument, id: string) => (d.annotations.find((a) => a.id === id) as ShapeAnnotation).rect.x;

describe('element clipboard', () => {
  it('cascades repeated pastes of one copy by 12 pixels each', () => {
    const first = pasteClipboard(doc, copySelection(doc), 'p1')!;
    const second = pasteClipboard(first.document, first.clipboard, 'p2')!;
    expect([x(first.document, 'p1'), x(second.document, 'p2')].map((v) => Math.round((v - 0.1) * 1000))).toEqual([12, 24]);
    expect(second.document.selectedId).toBe('p2');
  });

  it('continues a duplicate cascade while the last duplicate stays selected', () => {
    const one = duplicateSelection(doc, null, 'd1')!;
    const two = duplicateSelection(one.document, one.chain, 'd2')!;
    expect(Math.round((x(two.document, 'd2') - 0.1) * 1000)).toBe(24);
    const restarted = duplicateSelection({ ...two.document, selectedId: 'rectangle' }, two.chain, 'd3')!;
    expect(Math.round((x(restarted.document, 'd3') - 0.1) * 1000)).toBe(12);
  });

  it('cuts the selection away, and does nothing without one or with an empty clipboard', () => {
    expect(cutSelection(doc)!.document.annotations).toEqual([]);
    const none = { ...doc, selectedId: null };
    expect([copySelection(none), cutSelection(none), duplicateSelection(none, null, 'z'), pasteClipboard(none, null, 'z')]).toEqual([null, null, null, null]);
  });
});

import { render } from '@testing-library/react';
import type { Annotation } from '../model/types';
import { SAMPLES } from '../testing/fixtures';
import { estimateText } from '../geometry/text';
import { AnnotationShape } from './AnnotationShape';

const image = { width: 1000, height: 1000 };

function draw(annotation: Annotation, { selected = false, interactive = true, zoom = 1 } = {}) {
  const { container } = render(
    <svg>
      <AnnotationShape annotation={annotation} selected={selected} interactive={interactive} image={image} zoom={zoom} measure={estimateText} />
    </svg>,
  );
  return container.querySelector('g.annotation-shape')!;
}

describe('live view shapes', () => {
  it('carries the shape classes and the annotation id', () => {
    expect(draw(SAMPLES.arrow, { selected: true }).getAttribute('class')).toBe('annotation-shape is-selected annotation-shape--interactive');
    expect(draw(SAMPLES.arrow, { interactive: false }).getAttribute('class')).toBe('annotation-shape');
    expect(draw(SAMPLES.arrow).getAttribute('data-annotation-id')).toBe('arrow');
  });

  it.each<[string, Annotation, string]>([
    ['a line', SAMPLES.arrow, 'path'],
    ['an unfilled rectangle outline', SAMPLES.rectangle, 'rect'],
    ['a pen', SAMPLES.pen, 'polyline'],
  ])('%s is hit along a 14 px stroke independent of zoom', (_, a, tag) => {
    const hit = draw(a, { zoom: 3 }).querySelector(`.annotation-shape__hit ${tag}`)!;
    expect([hit.getAttribute('stroke-width'), hit.getAttribute('vector-effect'), hit.getAttribute('pointer-events')]).toEqual(['14', 'non-scaling-stroke', 'stroke']);
  });

  it('a filled rectangle is hit anywhere inside, a brush stroke along max(14, diameter) screen px', () => {
    expect(draw({ ...SAMPLES.rectangle, fillColor: '#00ff00' }).querySelector('.annotation-shape__hit rect')!.getAttribute('pointer-events')).toBe('all');
    // 0.04 × 1000 px at zoom 0.5 is 20 screen px.
    expect(draw(SAMPLES.mosaicStroke, { zoom: 0.5 }).querySelector('.annotation-shape__hit polyline')!.getAttribute('stroke-width')).toBe('20');
    expect(draw(SAMPLES.mosaicStroke, { zoom: 0.1 }).querySelector('.annotation-shape__hit polyline')!.getAttribute('stroke-width')).toBe('14');
  });

  it('dashes the shaft but not the heads of a dashed arrow', () => {
    const g = draw({ ...SAMPLES.arrow, strokeStyle: 'dashed', strokeWidth: 0.01, startHead: 'dot' });
    expect(g.querySelector('.annotation-shape__visible path')!.getAttribute('stroke-dasharray')).toBe('40 20');
    expect(g.querySelector('.annotation-shape__visible polyline')!.hasAttribute('stroke-dasharray')).toBe(false);
    expect(g.querySelector('.annotation-shape__visible circle')!.getAttribute('r')).toBe('15');
  });

  it('without the image pixels, shows mosaics with the placeholder tile and blurs as a grey fill, under the redaction outline', () => {
    const mosaic = draw(SAMPLES.redaction);
    const tiles = [...mosaic.querySelectorAll('pattern rect')].map((r) => [r.getAttribute('width'), r.getAttribute('fill'), r.getAttribute('x') ?? '0']);
    expect(tiles).toEqual([
      ['18', '#3d4653', '0'],
      ['9', '#8995a5', '0'],
      ['9', '#697485', '9'],
    ]);
    const paints = (root: Element) =>
      [...root.querySelectorAll('.annotation-shape__visible rect')].map((r) => [r.getAttribute('fill'), r.getAttribute('stroke'), r.getAttribute('stroke-width')]);
    expect(paints(mosaic)).toEqual([
      [`url(#${mosaic.querySelector('pattern')!.id})`, null, null],
      ['none', 'rgba(255,255,255,0.7)', '1.5'],
    ]);
    expect(paints(draw({ ...SAMPLES.redaction, mode: 'blur' }, { selected: true }))).toEqual([
      ['rgba(126, 139, 155, 0.78)', null, null],
      ['none', '#ffffff', '3'],
    ]);
  });

  it('writes multi-line text one element per line, keeping empty lines with a zero-width space', () => {
    const lines = [...draw({ ...SAMPLES.text, text: 'one\n\nthree', fontSize: 0.02 }).querySelectorAll('.annotation-shape__visible text')];
    expect(lines.map((t) => t.textContent)).toEqual(['one', '\u200b', 'three']);
    // 20 px text: line height 25, baseline (25 - 20) / 2 + 16 from the origin at y = 800.
    expect(lines.map((t) => Number(t.getAttribute('y')))).toEqual([818.5, 843.5, 868.5]);
  });

  it('never draws a number smaller than radius 8 with a label under 10 px', () => {
    const g = draw({ ...SAMPLES.number, strokeWidth: 0.001 });
    expect(g.querySelector('circle')!.getAttribute('r')).toBe('8');
    expect((g.querySelector('text') as SVGTextElement).style.font).toContain('10px');
  });

  it('places the measurement label 7 px above the middle', () => {
    const label = draw({ ...SAMPLES.measurement, start: { x: 0.2, y: 0.6 }, end: { x: 0.5, y: 0.6 } }).querySelector('text')!;
    expect([label.getAttribute('x'), label.getAttribute('y'), label.textContent]).toEqual(['350', '593', '300px']);
  });
});

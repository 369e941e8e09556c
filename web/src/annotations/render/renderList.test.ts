import type { Annotation } from '../model/types';
import { SAMPLES, documentWith, image } from '../testing/fixtures';
import { buildRenderList } from './renderList';

const render = (annotations: Annotation[], img = image(200, 100), crop = { x: 0, y: 0, width: 1, height: 1 }) =>
  buildRenderList({ ...documentWith(annotations, null, img), crop });

describe('render list', () => {
  it('puts the crop at the origin and converts fractions to output pixels per kind', () => {
    const list = render(
      [
        { ...SAMPLES.measurement, start: { x: 0.5, y: 0.2 }, end: { x: 0.8, y: 0.2 }, colorSpace: 'display-p3', color: '#ff0000' },
        { ...SAMPLES.rectangle, rect: { x: 0.5, y: 0.5, width: 0.25, height: 0.5 }, fillColor: '#00ff00' },
        { ...SAMPLES.highlight, rect: { x: 0.5, y: 0, width: 0.5, height: 1 } },
        { ...SAMPLES.qr, origin: { x: 0.9, y: 0 }, size: 0.5 },
        { ...SAMPLES.text, fontSize: 0.1, origin: { x: 0.5, y: 0 } },
      ],
      image(200, 100),
      { x: 0.5, y: 0, width: 0.5, height: 1 },
    );
    expect(list).toMatchObject({ width: 100, height: 100, sourceRect: { x: 100, y: 0, width: 100, height: 100 } });
    expect(list.primitives).toEqual([
      { hdrGain: 1, kind: 'measurement', start: { x: 0, y: 20 }, end: { x: 60, y: 20 }, distancePixels: 60, style: { color: 'color(display-p3 1.00000 0.00000 0.00000)', opacity: 1, strokeWidth: 0.6 } },
      { hdrGain: 1, kind: 'rectangle', rect: { x: 0, y: 50, width: 50, height: 50 }, cornerRadius: 0.6, fillColor: '#00ff00', fillOpacity: 1, style: { color: '#ff315f', opacity: 1, strokeWidth: 0.6 } },
      { hdrGain: 1, kind: 'highlight', rect: { x: 0, y: 0, width: 100, height: 100 }, color: '#ff315f', opacity: 1, mode: 'spotlight', feather: 4 },
      { hdrGain: 1, kind: 'qr', origin: { x: 80, y: 0 }, size: expect.closeTo(20, 9), data: 'https://example.com' },
      { hdrGain: 1, kind: 'text', textLayout: 'inline', origin: { x: 0, y: 0 }, text: 'Hello', fontSize: 10, color: '#ff315f', opacity: 1 },
    ]);
  });

  it('caps the spotlight feather at 32 px and carries the HDR gain', () => {
    const list = render([{ ...SAMPLES.highlight, hdrGain: 3 }], image(4000, 3000));
    expect(list.primitives[0]).toMatchObject({ feather: 32, hdrGain: 3 });
  });

  it.each([
    ['an image of width 0', image(0, 100), { x: 0, y: 0, width: 1, height: 1 }, 'The source image must have positive pixel dimensions.'],
    ['a crop under half a pixel wide', image(100, 100), { x: 0, y: 0, width: 0.004, height: 1 }, 'The screenshot crop is invalid.'],
    ['a crop rounding past the edge', image(100, 100), { x: 0.375, y: 0, width: 0.625, height: 1 }, 'The screenshot crop is invalid.'],
  ])('refuses %s', (_, img, crop, message) => {
    expect(() => render([], img, crop)).toThrow(message);
  });
});

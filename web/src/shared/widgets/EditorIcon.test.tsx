import { render } from '@testing-library/react';
import { EDITOR_ICON_NAMES, EditorIcon } from './EditorIcon';

const shape = (svg: SVGSVGElement) => ({
  width: svg.getAttribute('width'),
  height: svg.getAttribute('height'),
  viewBox: svg.getAttribute('viewBox'),
  hidden: svg.getAttribute('aria-hidden'),
  focusable: svg.getAttribute('focusable'),
  classes: ['editor-icon', 'annotation-icon'].every((c) => svg.classList.contains(c)),
});

const expected = { width: '20', height: '20', viewBox: '0 0 24 24', hidden: 'true', focusable: 'false', classes: true };

describe('EditorIcon', () => {
  it('has the 37 names', () => {
    expect(EDITOR_ICON_NAMES).toHaveLength(37);
  });

  it.each(EDITOR_ICON_NAMES)('%s draws something in the shared box and style', (name) => {
    const { container } = render(<EditorIcon name={name} />);
    const svg = container.querySelector('svg') as SVGSVGElement;
    expect(shape(svg)).toEqual(expected);
    expect(svg.getAttribute('stroke-width')).toBe('1.75');
    expect(svg.getAttribute('stroke-linecap')).toBe('round');
    expect(svg.childElementCount).toBeGreaterThan(0);
  });

  it('an unknown name gives an empty image of the same size', () => {
    const { container } = render(<EditorIcon name="sparkle" />);
    const svg = container.querySelector('svg') as SVGSVGElement;
    expect(shape(svg)).toEqual(expected);
    expect(svg.childElementCount).toBe(0);
  });
});

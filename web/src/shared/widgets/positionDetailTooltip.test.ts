// @vitest-environment jsdom
import { positionDetailTooltip } from './positionDetailTooltip';

type Box = { left: number; top: number; width: number; height: number };

function place(box: Box, bubble: { width: string; height: string }, markup = '<button id="t"></button>') {
  document.body.innerHTML = markup;
  const element = document.getElementById('t') as HTMLElement;
  element.getBoundingClientRect = () =>
    ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top }) as DOMRect;
  const real = window.getComputedStyle;
  vi.spyOn(window, 'getComputedStyle').mockImplementation((target, pseudo) =>
    target === element && pseudo === '::after' ? ({ ...bubble } as CSSStyleDeclaration) : real(target, pseudo),
  );
  positionDetailTooltip(element);
  return [element.style.getPropertyValue('--vl-tooltip-left'), element.style.getPropertyValue('--vl-tooltip-top')];
}

beforeEach(() => {
  Object.assign(window, { innerWidth: 800, innerHeight: 600 });
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('positionDetailTooltip', () => {
  it.each<[string, Box, { width: string; height: string }, string, string[]]>([
    ['a 300 px bubble 10 px from the left edge sits 16 px from it', { left: 10, top: 100, width: 20, height: 20 }, { width: '300px', height: '40px' }, '', ['6px', '28px']],
    ['centred below when there is room', { left: 390, top: 100, width: 20, height: 20 }, { width: '100px', height: '40px' }, '', ['-40px', '28px']],
    ['held 16 px inside the right edge', { left: 780, top: 100, width: 20, height: 20 }, { width: '100px', height: '40px' }, '', ['-96px', '28px']],
    ['above an element near the bottom edge', { left: 390, top: 560, width: 20, height: 20 }, { width: '100px', height: '40px' }, '', ['-40px', '-48px']],
    [
      'below and clamped when there is no room above either',
      { left: 390, top: 20, width: 20, height: 560 },
      { width: '100px', height: '40px' },
      '',
      ['-40px', '532px'],
    ],
    ['an unmeasurable bubble is 280 px wide and flat', { left: 390, top: 100, width: 20, height: 20 }, { width: 'auto', height: '' }, '', ['-130px', '28px']],
    [
      'a toolbar placed below its content shows tooltips above',
      { left: 390, top: 100, width: 20, height: 20 },
      { width: '100px', height: '40px' },
      '<div data-placement="below"><button id="t"></button></div>',
      ['-40px', '-48px'],
    ],
    [
      'inside tool options the word "above" asks for above',
      { left: 390, top: 100, width: 20, height: 20 },
      { width: '100px', height: '40px' },
      '<div class="annotation-tool-options" data-placement="above"><button id="t"></button></div>',
      ['-40px', '-48px'],
    ],
    [
      'inside tool options "below" stays below',
      { left: 390, top: 100, width: 20, height: 20 },
      { width: '100px', height: '40px' },
      '<div class="annotation-tool-options" data-placement="below"><button id="t"></button></div>',
      ['-40px', '28px'],
    ],
  ])('%s', (_, box, bubble, markup, expected) => {
    expect(place(box, bubble, markup || undefined)).toEqual(expected);
  });
});

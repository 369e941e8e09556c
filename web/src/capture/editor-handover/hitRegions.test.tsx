import { act, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Rect } from '../types';
import { regionsFromRects } from './hitRegions';
import { useEditorHitRegions } from './useEditorHitRegions';

const window800 = { width: 800, height: 400 };

describe('regionsFromRects', () => {
  it.each<[string, Rect[], Rect[]]>([
    ['grows by 6 pixels and normalises', [{ x: 100, y: 100, width: 88, height: 28 }], [{ x: 0.1175, y: 0.235, width: 0.125, height: 0.1 }]],
    ['clips to the window', [{ x: -20, y: 390, width: 40, height: 40 }], [{ x: 0, y: 0.96, width: 0.0325, height: 0.04 }]],
    ['skips empty and off-window rectangles', [{ x: 10, y: 10, width: 0, height: 5 }, { x: 900, y: 10, width: 5, height: 5 }], []],
    ['skips a region inside one already kept', [{ x: 0, y: 0, width: 400, height: 200 }, { x: 10, y: 10, width: 20, height: 20 }], [{ x: 0, y: 0, width: 0.5075, height: 0.515 }]],
  ])('%s', (_name, rects, expected) => {
    expect(regionsFromRects(rects, window800)).toEqual(expected);
  });

  it('reports none for 65 regions and 64 for 64', () => {
    const many = (n: number) => Array.from({ length: n }, (_, i) => ({ x: i * 12, y: 0, width: 1, height: 1 }));
    expect(regionsFromRects(many(64), { width: 1000, height: 100 })).toHaveLength(64);
    expect(regionsFromRects(many(65), { width: 1000, height: 100 })).toEqual([]);
  });
});

describe('useEditorHitRegions', () => {
  let sent: Rect[][];
  beforeEach(() => {
    sent = [];
    let frames = 0;
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      queueMicrotask(() => callback(0));
      return ++frames;
    });
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      return this.getAttribute('role') === 'toolbar'
        ? ({ left: 94, top: 94, width: 12, height: 12 } as DOMRect)
        : ({ left: 0, top: 0, width: 0, height: 0 } as DOMRect);
    });
    Object.assign(window, { innerWidth: 200, innerHeight: 100 });
  });
  afterEach(() => vi.restoreAllMocks());

  function Layer({ active, modal, tone }: { active: boolean; modal: boolean; tone: string }) {
    const ref = useRef<HTMLDivElement>(null);
    useEditorHitRegions(active, ref, async (regions) => {
      sent.push(regions);
    });
    return (
      <div ref={ref} className={tone}>
        <div role="toolbar" />
        {modal ? <div role="dialog" aria-modal="true" /> : null}
      </div>
    );
  }

  it('sends a list only when it changes, none for a modal dialog, and an empty one when reporting stops', async () => {
    const toolbar = [{ x: 0.44, y: 0.88, width: 0.12, height: 0.12 }];
    const view = render(<Layer active modal={false} tone="a" />);
    await act(async () => {});
    // A new class changes the tree's attributes but not the regions: nothing is sent again.
    view.rerender(<Layer active modal={false} tone="b" />);
    await act(async () => {});
    expect(sent).toEqual([toolbar]);
    view.rerender(<Layer active modal tone="b" />);
    await act(async () => {});
    expect(sent).toEqual([toolbar, []]);
    view.rerender(<Layer active={false} modal={false} tone="b" />);
    await act(async () => {});
    expect(sent).toEqual([toolbar, [], []]);
  });
});

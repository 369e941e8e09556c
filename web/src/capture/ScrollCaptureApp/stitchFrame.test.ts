import { describe, expect, it } from 'vitest';
import { findOverlap } from './findOverlap';
import {
  INVALID_DIMENSIONS,
  emptyStitchState,
  stitchFrame,
  type AnalysisFrame,
  type ScrollHint,
  type StitchState,
} from './stitchFrame';

const WIDTH = 96;

// A tall page of small random colour blocks: every row differs from its
// neighbours, as text and pictures do.
function texturedPage(rows: number, seed = 7): Uint8ClampedArray {
  let s = seed;
  const random = () => {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    return s >>> 24;
  };
  const page = new Uint8ClampedArray(WIDTH * rows * 4);
  for (let by = 0; by < rows; by += 3) {
    for (let bx = 0; bx < WIDTH; bx += 4) {
      const colour = [random(), random(), random()];
      for (let y = by; y < Math.min(rows, by + 3); y += 1) {
        for (let x = bx; x < bx + 4; x += 1) {
          const i = (y * WIDTH + x) * 4;
          page.set([...colour, 255], i);
        }
      }
    }
  }
  return page;
}

const PAGE = texturedPage(2000);

function frameAt(top: number, rows = 400, page = PAGE): AnalysisFrame {
  return { width: WIDTH, height: rows, data: page.slice(top * WIDTH * 4, (top + rows) * WIDTH * 4) };
}

// The page scrolled under a fixed header and footer of `band` rows each.
function framedAt(top: number, band: number, rows = 400): AnalysisFrame {
  const frame = frameAt(top, rows);
  const chrome = texturedPage(band * 2, 99);
  frame.data.set(chrome.subarray(0, band * WIDTH * 4), 0);
  frame.data.set(chrome.subarray(band * WIDTH * 4), (rows - band) * WIDTH * 4);
  return frame;
}

// A terminal's scrollback: lines of 20 rows, dark glyphs on white, every line
// the same words but for a short number at its start, so a line lies almost
// on top of its neighbours.
function terminalPage(lines: number): Uint8ClampedArray {
  const page = new Uint8ClampedArray(WIDTH * lines * 20 * 4).fill(255);
  const words = texturedPage(12, 3);
  for (let line = 0; line < lines; line += 1) {
    for (let y = 4; y < 16; y += 1) {
      const row = (line * 20 + y) * WIDTH;
      for (let x = 4; x < WIDTH - 4; x += 1) {
        const digits = x < 20;
        const ink = digits ? ((line * 2654435761) >>> (x % 16)) & 1 : words[((y - 4) * WIDTH + x) * 4]! & 1;
        if (ink) page.set([24, 24, 24], (row + x) * 4);
      }
    }
  }
  return page;
}

const TERMINAL = terminalPage(100);

// `seq` in a terminal: a number at the start of each line and nothing else but
// the scroll bar's edge, so all texture lies in the leftmost sixth of the frame.
// With `distinct` false every line shows the same number.
function numberColumnPage(lines: number, distinct = true): Uint8ClampedArray {
  const page = new Uint8ClampedArray(WIDTH * lines * 20 * 4).fill(255);
  for (let y = 0; y < lines * 20; y += 1) page.set([90, 90, 90], y * WIDTH * 4);
  for (let line = 0; line < lines; line += 1) {
    const number = distinct ? line * 2654435761 : 2654435761;
    for (let y = 4; y < 16; y += 1) {
      for (let x = 3; x < 15; x += 1) {
        if ((number >>> ((x + y) % 24)) & 1) page.set([24, 24, 24], ((line * 20 + y) * WIDTH + x) * 4);
      }
    }
  }
  return page;
}

function flat(value: number, rows = 400): AnalysisFrame {
  const data = new Uint8ClampedArray(WIDTH * rows * 4).fill(value);
  return { width: WIDTH, height: rows, data };
}

function run(frames: AnalysisFrame[], hint: ScrollHint = null, maximum = 16000) {
  let state: StitchState = emptyStitchState();
  const results = frames.map((frame) => {
    const result = stitchFrame(state, frame, frame.width, frame.height, maximum, hint);
    state = result.state;
    return result;
  });
  return { results, state };
}

describe('stitchFrame', () => {
  it('starts with the whole first frame', () => {
    const { results } = run([frameAt(0)]);
    expect(results[0]!).toMatchObject({ movement: 'initial', crop: { placement: 'append', sourceY: 0, height: 400 }, limitReached: false });
    expect(results[0]!.state).toMatchObject({ width: WIDTH, height: 400, viewportTop: 0, capturedTop: 0, capturedBottom: 400 });
  });

  it.each([
    ['down by 100', [0, 100], 'down', { placement: 'append', sourceY: 300, height: 100 }, 500],
    ['down twice', [0, 100, 180], 'down', { placement: 'append', sourceY: 320, height: 80 }, 580],
    ['up past the captured top', [800, 700], 'up', { placement: 'prepend', sourceY: 0, height: 100 }, 500],
    ['back over covered rows', [0, 100, 50], 'up', null, 500],
  ] as const)('places only the new rows when scrolled %s', (_, tops, movement, crop, height) => {
    const { results, state } = run(tops.map((top) => frameAt(top)));
    const last = results[results.length - 1]!;
    expect(last.movement).toBe(movement);
    expect(last.crop).toEqual(crop);
    expect(last.limitReached).toBe(false);
    expect(state.height).toBe(height);
    expect(state.viewportTop).toBe(tops[tops.length - 1]! - tops[0]!);
  });

  // One wheel click moves a view 40 to 100 px; the first such move has no
  // prediction and must not need the scan of every overlap.
  it.each([12, 86, 120])('finds a first move of %i rows without scanning the whole range', (rows) => {
    const found = findOverlap(frameAt(0), frameAt(rows), null);
    expect(found).toMatchObject({ overlapRows: 400 - rows, unchanged: false, search: 'quick' });
    const { results } = run([frameAt(0), frameAt(rows)]);
    expect(results[1]!).toMatchObject({ movement: 'down', crop: { placement: 'append', sourceY: 400 - rows, height: rows } });
  });

  it.each([
    ['the same frame', () => frameAt(0)],
    ['a byte-identical copy', () => ({ ...frameAt(0), data: frameAt(0).data.slice() })],
  ])('keeps the state for %s', (_, again) => {
    const first = run([frameAt(0)]);
    const result = stitchFrame(first.state, again(), WIDTH, 400, 16000, null);
    expect(result).toEqual({ state: first.state, movement: 'unchanged', crop: null, limitReached: false });
    expect(result.state).toBe(first.state);
  });

  // One wheel click moves a terminal five lines. With the frame shifted, most
  // pixels still equal their old values, which must not read as a page at rest
  // when the other direction lines up exactly.
  it.each([
    ['up', [1000, 900], { placement: 'prepend', sourceY: 0, height: 100 }, 500],
    ['down', [0, 100], { placement: 'append', sourceY: 300, height: 100 }, 500],
    ['down, then back up past the top', [400, 500, 300], { placement: 'prepend', sourceY: 0, height: 100 }, 600],
  ] as const)('follows a terminal scrolled %s by whole lines', (_, tops, crop, height) => {
    const { results, state } = run(tops.map((top) => frameAt(top, 400, TERMINAL)));
    expect(results.slice(1).map((result) => result.movement)).not.toContain('unchanged');
    expect(results[results.length - 1]!.crop).toEqual(crop);
    expect(state.height).toBe(height);
  });

  it.each([
    ['up', [1000, 900], { placement: 'prepend', sourceY: 0, height: 100 }],
    ['down', [0, 100], { placement: 'append', sourceY: 300, height: 100 }],
  ] as const)('follows numbers in one narrow column scrolled %s', (_, tops, crop) => {
    const page = numberColumnPage(100);
    const { results, state } = run(tops.map((top) => frameAt(top, 400, page)));
    expect(results[1]!.crop).toEqual(crop);
    expect(state.height).toBe(500);
  });

  it('places nothing for a narrow column whose lines all look the same', () => {
    const page = numberColumnPage(100, false);
    const { results, state } = run([frameAt(1000, 400, page), frameAt(900, 400, page)]);
    expect(results[1]!.crop).toBeNull();
    expect(state.height).toBe(400);
  });

  it('does not match a frame of another width', () => {
    const first = run([frameAt(0)]);
    const narrow: AnalysisFrame = { width: WIDTH / 2, height: 400, data: new Uint8ClampedArray((WIDTH / 2) * 400 * 4) };
    const result = stitchFrame(first.state, narrow, WIDTH / 2, 400, 16000, null);
    expect(result.movement).toBe('unmatched');
    expect(result.state).toBe(first.state);
  });

  it('does not match two different frames without texture', () => {
    const first = run([flat(128)]);
    const result = stitchFrame(first.state, flat(130), WIDTH, 400, 16000, null);
    expect(result).toMatchObject({ movement: 'unmatched', crop: null });
    expect(result.state).toBe(first.state);
  });

  it('cuts a fixed header and footer from the stitched image once', () => {
    const { results, state } = run([framedAt(0, 30), framedAt(60, 30), framedAt(120, 30)]);
    expect(results[1]!.movement).toBe('down');
    expect(results[1]!.crop).toEqual({ placement: 'append', sourceY: 310, height: 60, excludeTopRows: 30, excludeBottomRows: 30 });
    expect(results[2]!.crop).toEqual({ placement: 'append', sourceY: 310, height: 60 });
    expect(state).toMatchObject({ stationaryTopRows: 30, stationaryBottomRows: 30, height: 400 - 60 + 120 });
  });

  it('only reports the hinted direction', () => {
    const first = run([frameAt(200)]);
    const down = stitchFrame(first.state, frameAt(300), WIDTH, 400, 16000, 'up');
    expect(down.movement).not.toBe('down');
    expect(down.crop).toBeNull();
    const up = stitchFrame(first.state, frameAt(100), WIDTH, 400, 16000, 'up');
    expect(up.movement).toBe('up');
  });

  it('stops at the maximum height and keeps what was stitched', () => {
    const tall: AnalysisFrame = { width: 4, height: 16001, data: new Uint8ClampedArray(4 * 16001 * 4) };
    const empty = emptyStitchState();
    expect(stitchFrame(empty, tall, 4, 16001, 16000, null)).toEqual({ state: empty, movement: 'initial', crop: null, limitReached: true });

    const first = run([frameAt(0)], null, 450);
    const over = stitchFrame(first.state, frameAt(100), WIDTH, 400, 450, null);
    expect(over).toEqual({ state: first.state, movement: 'down', crop: null, limitReached: true });
  });

  it.each([
    ['bytes that do not fill the frame', { width: 2, height: 2, data: new Uint8ClampedArray(15) }, 2, 2, 100],
    ['a zero width', { width: 0, height: 2, data: new Uint8ClampedArray(0) }, 2, 2, 100],
    ['a fractional full width', { width: 2, height: 2, data: new Uint8ClampedArray(16) }, 2.5, 2, 100],
    ['a full height unlike the copy', { width: 2, height: 2, data: new Uint8ClampedArray(16) }, 2, 3, 100],
    ['no maximum', { width: 2, height: 2, data: new Uint8ClampedArray(16) }, 2, 2, 0],
  ])('refuses %s', (_, frame, width, height, maximum) => {
    expect(() => stitchFrame(emptyStitchState(), frame, width, height, maximum, null)).toThrow(INVALID_DIMENSIONS);
  });
});

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { CapturedImageResult } from '../captureClient';
import { ScrollCaptureApp } from './ScrollCaptureApp';
import type { LoadedFrame } from './frameIo';
import type { AnalysisFrame } from './stitchFrame';

const WIDTH = 64;

function page(rows: number): Uint8ClampedArray {
  let s = 11;
  const data = new Uint8ClampedArray(WIDTH * rows * 4);
  for (let by = 0; by < rows; by += 3) {
    for (let bx = 0; bx < WIDTH; bx += 4) {
      s = (Math.imul(s, 1103515245) + 12345) >>> 0;
      const c = [s >>> 24, (s >>> 16) & 255, (s >>> 8) & 255];
      for (let y = by; y < Math.min(rows, by + 3); y += 1)
        for (let x = bx; x < bx + 4; x += 1) data.set([c[0]!, c[1]!, c[2]!, 255], (y * WIDTH + x) * 4);
    }
  }
  return data;
}
const PAGE = page(1200);
const at = (top: number, rows = 200): AnalysisFrame => ({
  width: WIDTH,
  height: rows,
  data: PAGE.slice(top * WIDTH * 4, (top + rows) * WIDTH * 4),
});
const narrow: AnalysisFrame = { width: 32, height: 200, data: new Uint8ClampedArray(32 * 200 * 4) };

// jsdom draws nothing; the window only needs canvases that accept drawing.
const original = HTMLCanvasElement.prototype.getContext;
beforeAll(() => {
  HTMLCanvasElement.prototype.getContext = function getContext() {
    return { drawImage() {}, getImageData() {} } as unknown as CanvasRenderingContext2D;
  } as unknown as typeof original;
});
afterAll(() => {
  HTMLCanvasElement.prototype.getContext = original;
});

// A native side that serves the given frames in order, then none (the last
// request stays unanswered), and records every call.
function fakes(frames: AnalysisFrame[], activity: 'ready' | 'unavailable' = 'unavailable') {
  const served = new Map<string, AnalysisFrame>();
  let next = 0;
  const client = {
    captureFrame: vi.fn((): Promise<CapturedImageResult> => {
      const frame = frames[next];
      if (!frame) return new Promise(() => {});
      next += 1;
      const id = `frame-${next}`;
      served.set(id, frame);
      return Promise.resolve({ sessionId: id, sourcePath: `/frames/${id}.png` } as CapturedImageResult);
    }),
    settleFrame: vi.fn((_: string, __: string, ___: boolean) => Promise.resolve(null)),
    stepAutoScroll: vi.fn(() => Promise.resolve(true)),
    finish: vi.fn((_: string, __: Uint8Array) => Promise.resolve(null)),
    cancel: vi.fn(() => Promise.resolve(null)),
    imageSource: (path: string) => `asset://${path}`,
    onScrollActivity: vi.fn(() => (activity === 'ready' ? Promise.resolve(() => {}) : Promise.reject(new Error('no')))),
  };
  const loadFrame = vi.fn(async (url: string): Promise<LoadedFrame> => {
    const id = url.replace('asset:///frames/', '').replace('.png', '');
    const analysis = served.get(id)!;
    return { image: document.createElement('canvas'), analysis, sourceWidth: analysis.width, sourceHeight: analysis.height };
  });
  const encodeCanvas = vi.fn(async () => new Uint8Array([137, 80, 78, 71]));
  const served_ = () => next;
  return { client, loadFrame, encodeCanvas, servedCount: served_ };
}

function renderApp(f: ReturnType<typeof fakes>) {
  return render(
    <ScrollCaptureApp sessionId="scroll-1" client={f.client} loadFrame={f.loadFrame} encodeCanvas={f.encodeCanvas} sampleIntervalMs={1} />,
  );
}

const finish = () => screen.getByRole('button', { name: 'Finish' });

describe('ScrollCaptureApp', () => {
  it('cancels at once on Escape while nothing is stitched', async () => {
    const f = fakes([]);
    renderApp(f);
    expect(screen.getByText('Capturing the first frame...')).toBeTruthy();
    expect(finish()).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(f.client.cancel).toHaveBeenCalledWith('scroll-1'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('asks before discarding stitched rows, and Escape then only closes the question', async () => {
    const f = fakes([at(0)]);
    renderApp(f);
    await waitFor(() => expect(screen.getByText('1 captured frame')).toBeTruthy());
    expect(finish()).toHaveProperty('disabled', false);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('Discard scrolling screenshot?')).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? window, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByText('Discard scrolling screenshot?')).toBeNull());
    expect(f.client.cancel).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(f.client.cancel).toHaveBeenCalledTimes(1));
  });

  it('warns after two unmatched frames and settles every frame once', async () => {
    const f = fakes([at(0), narrow, narrow]);
    renderApp(f);
    await waitFor(() =>
      expect(
        screen.getByText(
          'Stitching paused because the overlap is uncertain. Return toward the last captured position and scroll slowly.',
        ),
      ).toBeTruthy(),
    );
    await waitFor(() => expect(f.client.settleFrame).toHaveBeenCalledTimes(3));
    expect(f.client.settleFrame.mock.calls.map((call) => call.slice(1))).toEqual([
      ['frame-1', true],
      ['frame-2', true],
      ['frame-3', true],
    ]);
    expect(screen.getByText('64 × 200')).toBeTruthy();
  });

  it('stitches downward movement and finishes with the encoded image', async () => {
    const f = fakes([at(0), at(50), at(50), at(120)]);
    renderApp(f);
    await waitFor(() => expect(screen.getByText('64 × 320')).toBeTruthy());
    expect(screen.getByText('3 captured frames')).toBeTruthy();
    expect(screen.getByText('Capturing downward - keep scrolling down slowly')).toBeTruthy();
    await act(async () => {
      fireEvent.click(finish());
    });
    await waitFor(() => expect(f.client.finish).toHaveBeenCalledWith('scroll-1', new Uint8Array([137, 80, 78, 71])));
    expect(screen.getByRole('button', { name: 'Capturing…' })).toHaveProperty('disabled', true);
    const settled = f.client.settleFrame.mock.calls.map((call) => call[1]);
    expect(new Set(settled).size).toBe(settled.length);
    expect(settled).toHaveLength(4);
  });

  it('shows a failed finish and lets the user try again', async () => {
    const f = fakes([at(0)]);
    f.client.finish.mockRejectedValueOnce({ code: 'outputFailed', message: 'The screenshot could not be saved.', recoverable: true });
    renderApp(f);
    await waitFor(() => expect(finish()).toHaveProperty('disabled', false));
    fireEvent.click(finish());
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('The screenshot could not be saved.'));
    expect(finish()).toHaveProperty('disabled', false);
  });
});

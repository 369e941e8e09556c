import { describe, expect, it } from 'vitest';
import { LiveHdrCanvas, type Frame, type GpuBackend, type GpuSurface, type LiveCanvasState } from './liveHdrCanvas';

function setup(options: { create?: 'unsupported' | 'throw'; drawFails?: boolean; hdrDisplay?: boolean } = {}) {
  const states: LiveCanvasState[] = [];
  const log: string[] = [];
  const timers: (() => void)[] = [];
  let lost = () => {};
  const surface: GpuSurface = {
    draw: () => {
      log.push('draw');
      if (options.drawFails) throw new Error('HDR frame unavailable.');
    },
    dispose: () => log.push('dispose'),
  };
  const backend: GpuBackend = {
    create: async (_canvas, onLost) => {
      lost = onLost;
      if (options.create === 'throw') throw new Error('no adapter');
      return options.create ?? surface;
    },
  };
  const frame = {} as Frame;
  const live = new LiveHdrCanvas({
    backend,
    canvas: {} as HTMLCanvasElement,
    frame: async () => frame,
    displayIsHdr: () => options.hdrDisplay ?? false,
    onState: (s) => states.push(s),
    schedule: (run) => {
      timers.push(run);
      return () => timers.splice(timers.indexOf(run), 1);
    },
  });
  return { live, states, log, timers, lose: () => lost() };
}

describe('live HDR canvas', () => {
  it.each([
    ['an HDR display', { hdrDisplay: true }, 'ready'],
    ['a standard display', {}, 'sdr'],
    ['no extended range', { create: 'unsupported' as const }, 'unsupported'],
    ['no GPU adapter', { create: 'throw' as const }, 'unsupported'],
    ['a failing draw', { drawFails: true }, 'failed'],
  ])('on %s ends %s', async (_name, options, final) => {
    const { live, states } = setup(options);
    await live.start();
    expect(states.at(-1)).toBe(final);
    expect(live.state).toBe(final);
  });

  it('coalesces redraw requests into one draw', async () => {
    const { live, log, timers } = setup();
    await live.start();
    live.requestRedraw();
    live.requestRedraw();
    live.requestRedraw();
    expect(timers).toHaveLength(1);
    timers[0]!();
    await new Promise((r) => setTimeout(r, 0));
    expect(log.filter((l) => l === 'draw')).toHaveLength(2);
  });

  it('disposes the surface when the device is lost and rebuilds on retry', async () => {
    const { live, log, states, lose } = setup();
    await live.start();
    lose();
    expect(states.at(-1)).toBe('failed');
    expect(log).toContain('dispose');
    await live.retry();
    expect(states.slice(-2)).toEqual(['loading', 'sdr']);
  });
});

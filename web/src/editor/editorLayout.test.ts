import { describe, expect, it } from 'vitest';
import { FIT_VIEW, dimensionText, fitOutput, hintOffset, historyPreviewRect, limitPan, panelPlacement, stageRect, toolbarPlacement, wheelZoomFactor, zoomAbout } from './editorLayout';

describe('editor layout', () => {
  it('insets the history preview from the window edges', () => {
    expect(historyPreviewRect({ width: 1200, height: 800 })).toEqual({ x: 24, y: 88, width: 1152, height: 688 });
    expect(historyPreviewRect({ width: 160, height: 160 })).toEqual({ x: 20, y: 40, width: 120, height: 100 });
  });

  it.each([
    ['a wide image is centred vertically', { width: 2000, height: 500 }, false, { x: 0, y: 375, width: 1000, height: 250, scale: 0.5 }],
    ['a tall region is fitted to the width and aligned to the top', { width: 500, height: 2000 }, true, { x: 0, y: 0, width: 1000, height: 4000, scale: 2 }],
    ['a tall display capture is fitted whole', { width: 500, height: 2000 }, false, { x: 375, y: 0, width: 250, height: 1000, scale: 0.5 }],
    ['a region within 1 % of the preview ratio is centred', { width: 1000, height: 1005 }, true, { scale: 1000 / 1005 }],
    ['a small output stays at the largest scale allowed, centred', { width: 490, height: 300 }, false, { x: 255, y: 350, width: 490, height: 300, scale: 1 }, 1],
    ['a large output still shrinks below the largest scale', { width: 2000, height: 500 }, false, { width: 1000, scale: 0.5 }, 1],
  ])('%s', (_name, output, region, expected, maxScale?: number) => {
    const fit = fitOutput({ x: 0, y: 0, width: 1000, height: 1000 }, output, region, { maxScale });
    expect(fit).toMatchObject(expected);
  });

  it.each([
    ['fits below the bottom edge: unchanged', { x: 100, y: 200, width: 400, height: 300 }, { width: 400, height: 600 }, { x: 100, y: 200, width: 400, height: 600, scale: 1, shrunk: false }],
    ['runs past it: smaller, moved up to the top room', { x: 100, y: 200, width: 400, height: 300 }, { width: 400, height: 4000 }, { y: 70, height: 1000 - 14 - 70, scale: (1000 - 14 - 70) / 4000, shrunk: true }],
    ['just past it: moved up, not made smaller', { x: 100, y: 500, width: 400, height: 300 }, { width: 400, height: 800 }, { x: 100, y: 1000 - 14 - 800, height: 800, scale: 1, shrunk: true }],
    ['the smaller image stays centred on the region', { x: 100, y: 200, width: 400, height: 300 }, { width: 400, height: 9160 }, { x: 100 + (400 - 40) / 2, width: 40, height: 916, shrunk: true }],
  ])('a tall region in a 1000-high frame: %s', (_name, preview, output, expected) => {
    const fit = fitOutput(preview, output, true, { frame: { width: 1600, height: 1000 }, top: 70 });
    expect(fit).toMatchObject(expected);
    expect(fit.y + fit.height).toBeLessThanOrEqual(1000 - 14 + 1e-9);
  });

  it.each([
    [100, 0, 1, Math.exp(-0.2)],
    [3, 1, 1, Math.exp(-48 * 0.002)],
    [1, 2, 800, Math.exp(-240 * 0.002)],
    [-1000, 0, 1, Math.exp(240 * 0.002)],
  ])('a wheel delta of %d (mode %d) zooms by its factor', (delta, mode, frameHeight, factor) => {
    expect(wheelZoomFactor(delta, mode, frameHeight)).toBeCloseTo(factor, 12);
  });

  const content = { x: 100, y: 100, width: 800, height: 600 };
  const frame = { width: 1000, height: 800 };

  it('zooms about the pointer and keeps that point in place', () => {
    const view = zoomAbout(content, FIT_VIEW, 2, { x: 300, y: 300 }, frame);
    const stage = stageRect(content, view);
    expect(view.zoom).toBe(2);
    expect([stage.x, stage.y]).toEqual([-100, -100]);
  });

  it('keeps zoom within 10 % to 800 %', () => {
    expect(zoomAbout(content, FIT_VIEW, 100, { x: 500, y: 400 }, frame).zoom).toBe(8);
    expect(zoomAbout(content, FIT_VIEW, 0.001, { x: 500, y: 400 }, frame).zoom).toBe(0.1);
  });

  it.each([
    ['cannot be dragged off the left edge', { x: 5000, y: 0 }, { x: 0 }],
    ['cannot be dragged off the right edge', { x: -5000, y: 0 }, { x: 1000 - 1600 }],
  ])('a zoomed-in stage %s', (_name, offset, expected) => {
    const stage = stageRect(content, limitPan(content, { zoom: 2, offset }, frame));
    expect(stage).toMatchObject(expected);
  });

  it('keeps an unzoomed stage inside the frame', () => {
    expect(limitPan(content, { zoom: 1, offset: { x: 500, y: -500 } }, frame).offset).toEqual({ x: 100, y: -100 });
  });

  it.each([
    ['above the preview when it fits', { width: 1400, height: 900 }, { x: 100, y: 200, width: 1200, height: 600 }, {}, { side: 'above', y: 144, width: 680, height: 46, x: 360 }],
    ['below when there is no room above', { width: 1400, height: 900 }, { x: 100, y: 20, width: 1200, height: 600 }, {}, { side: 'below', y: 630 }],
    ['full width and two rows on a narrow frame', { width: 600, height: 900 }, { x: 0, y: 200, width: 600, height: 600 }, {}, { width: 576, height: 92, x: 12 }],
    ['clamped into the frame', { width: 1400, height: 700 }, { x: 0, y: 0, width: 1400, height: 700 }, { width: 900, height: 46 }, { side: 'below', y: 654 }],
  ])('the top bar sits %s', (_name, frameSize, preview, measured, expected) => {
    expect(toolbarPlacement(frameSize, preview, measured)).toMatchObject(expected);
  });

  it('opens panels away from the screenshot unless there is no room there', () => {
    const above = { x: 0, y: 300, width: 600, height: 46, side: 'above' as const };
    expect(panelPlacement(above, 1000, 200)).toEqual({ side: 'above', maxHeight: 202 });
    expect(panelPlacement({ ...above, y: 50 }, 1000, 200)).toEqual({ side: 'below', maxHeight: 202 });
    expect(panelPlacement({ ...above, y: 150 }, 300, 200)).toEqual({ side: 'above', maxHeight: 136 });
  });

  it.each([
    [300, 'pixels', 2, '300'],
    [300, 'points', 2, '150'],
    [100, 'points', 3, '33.333'],
  ] as const)('%d px in %s at scale %d reads %s', (px, unit, scale, text) => {
    expect(dimensionText(px, unit, scale)).toBe(text);
  });

  it('flips the hint near the far edges', () => {
    expect(hintOffset({ x: 10, y: 10 }, { width: 100, height: 100 })).toMatchObject({ dx: 12, dy: 12 });
    expect(hintOffset({ x: 80, y: 90 }, { width: 100, height: 100 })).toMatchObject({ dx: -12, dy: -12 });
  });
});

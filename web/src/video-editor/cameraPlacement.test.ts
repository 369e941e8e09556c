import { describe, expect, it } from 'vitest';
import { cameraCornerRadius, cameraRectAt, dragCamera, placedLayer, resizeCamera } from './cameraPlacement';
import type { VideoCameraLayer } from './types';

const A = { x: 0.7, y: 0.7, width: 0.25, height: 0.25 };
const B = { x: 0.03, y: 0.7, width: 0.25, height: 0.25 };
const layer: VideoCameraLayer = {
  visible: true,
  rect: { x: 0.5, y: 0.5, width: 0.2, height: 0.2 },
  shape: 'rounded',
  recordedPositions: [
    { sourceTimeMs: 0, rect: A },
    { sourceTimeMs: 4200, rect: B },
  ],
};

describe('camera placement', () => {
  it.each([
    [0, A],
    [4199, A],
    [4200, B],
    [9000, B],
  ])('at source %i ms the camera is at the last recorded position', (sourceMs, rect) => {
    expect(cameraRectAt(layer, sourceMs)).toEqual(rect);
  });

  it('uses the layer rectangle without recorded positions', () => {
    expect(cameraRectAt(placedLayer(layer, A), 5000)).toEqual(A);
    expect(placedLayer(layer, A)).not.toHaveProperty('recordedPositions');
  });

  it.each([
    ['inside the layer', A, -0.1, -0.1, { ...A, x: 0.6, y: 0.6 }],
    ['past the right and bottom edges', A, 0.5, 0.5, { ...A, x: 0.75, y: 0.75 }],
    ['past the left and top edges', A, -2, -2, { ...A, x: 0, y: 0 }],
  ])('drags %s', (_name, rect, dx, dy, expected) => {
    expect(dragCamera(rect, dx, dy)).toEqual(expected);
  });

  it.each([
    ['larger up to the edge', A, 0.5, 0.5, { ...A, width: 0.3, height: 0.3 }],
    ['smaller down to 8 %', A, -0.5, -0.5, { ...A, width: 0.08, height: 0.08 }],
  ])('resizes %s', (_name, rect, dx, dy, expected) => {
    const resized = resizeCamera(rect, dx, dy);
    expect(resized.x).toBe(expected.x);
    expect(resized.width).toBeCloseTo(expected.width, 12);
    expect(resized.height).toBeCloseTo(expected.height, 12);
  });

  it.each([
    ['rectangle', '0'],
    ['circle', '50%'],
    ['rounded', '10cqmin'],
  ])('rounds a %s camera with %s', (shape, radius) => {
    expect(cameraCornerRadius(shape)).toBe(radius);
  });
});

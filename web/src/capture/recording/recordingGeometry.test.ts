import { describe, expect, it } from 'vitest';
import { defaultRecordingPresentation } from '../../shared/defaults';
import { cameraPlacementFor, cameraRect, recordingOutputSize } from './recordingGeometry';

describe('recordingOutputSize', () => {
  it.each([
    ['odd width rounded up to even', { x: 0, y: 0, width: 2001, height: 1200 }, 1, 'original', { width: 2002, height: 1200 }],
    ['scaled down to fit 1080p', { x: 0, y: 0, width: 2001, height: 1200 }, 1, '1080p', { width: 1800, height: 1080 }],
    ['never enlarged', { x: 0, y: 0, width: 640, height: 360 }, 1, '720p', { width: 640, height: 360 }],
    ['fractional edges cover every touched pixel', { x: 0.5, y: 0.5, width: 100, height: 50 }, 2, 'original', { width: 200, height: 100 }],
    ['a fractional origin widens by one pixel', { x: 10.25, y: 0, width: 10, height: 10 }, 1, 'original', { width: 12, height: 10 }],
  ])('%s', (_name, rect, scale, outputScale, expected) => {
    expect(recordingOutputSize(rect, scale, outputScale)).toEqual(expected);
  });
});

describe('cameraRect', () => {
  const at = (cameraPosition: string, presentation: object = defaultRecordingPresentation) =>
    cameraRect({ width: 1920, height: 1080 }, { cameraPosition, presentation: presentation as typeof defaultRecordingPresentation });

  it.each([
    ['bottomRight', { x: 1512, y: 768 }],
    ['topLeft', { x: 24, y: 24 }],
    ['topRight', { x: 1512, y: 24 }],
    ['bottomLeft', { x: 24, y: 768 }],
  ])('%s corner with a 24-point margin', (position, origin) => {
    expect(at(position)).toEqual({ ...origin, width: 384, height: 288 });
  });

  it.each([
    ['far right bottom', { x: 10000, y: 10000 }, { x: 1536, y: 792 }],
    ['the middle', { x: 5000, y: 5000 }, { x: 768, y: 396 }],
    ['out of range: the corner applies', { x: 10001, y: 0 }, { x: 1512, y: 768 }],
    ['not integers: the corner applies', { x: 0.5, y: 0 }, { x: 1512, y: 768 }],
  ])('placement %s', (_name, cameraPlacement, origin) => {
    expect(at('bottomRight', { ...defaultRecordingPresentation, cameraPlacement })).toEqual({ ...origin, width: 384, height: 288 });
  });

  it('keeps a tiny output at the smallest even box without a negative margin', () => {
    expect(cameraRect({ width: 4, height: 2 }, { cameraPosition: 'topLeft', presentation: defaultRecordingPresentation })).toEqual({
      x: 0, y: 0, width: 2, height: 2,
    });
  });
});

describe('cameraPlacementFor', () => {
  it.each([
    ['dragged past the right edge', { x: 0.7, y: 0.5, width: 0.2, height: 0.2 }, { x: 0.5, y: 0 }, { x: 10000, y: 6250 }],
    ['dragged past the top-left', { x: 0.1, y: 0.1, width: 0.2, height: 0.2 }, { x: -0.5, y: -0.5 }, { x: 0, y: 0 }],
    ['a box as wide as the output', { x: 0, y: 0.2, width: 1, height: 0.2 }, { x: 0.3, y: 0 }, { x: 0, y: 2500 }],
  ])('%s', (_name, box, delta, expected) => {
    expect(cameraPlacementFor(box, delta)).toEqual(expected);
  });
});

import { defaultScreenshotBackground, dimensionUnitOf, dragSelectionModeOf, normalizeBackground } from './defaults';

describe('settings defaults', () => {
  it('drops corner radius and shadow only from a transparent background', () => {
    const styled = { ...defaultScreenshotBackground, cornerRadius: 'large', shadow: true };
    expect(normalizeBackground({ ...styled, kind: 'transparent' })).toEqual({
      ...styled,
      kind: 'transparent',
      cornerRadius: 'none',
      shadow: false,
    });
    const solid = { ...styled, kind: 'solid' };
    expect(normalizeBackground(solid)).toBe(solid);
  });

  it.each([
    [{}, 'pixels', 'pointer'],
    [{ dimensionUnit: null, dragSelectionMode: null }, 'pixels', 'pointer'],
    [{ dimensionUnit: 'points', dragSelectionMode: 'elements' }, 'points', 'elements'],
  ] as const)('%j reads %s and %s', (settings, unit, mode) => {
    expect(dimensionUnitOf(settings)).toBe(unit);
    expect(dragSelectionModeOf(settings)).toBe(mode);
  });
});

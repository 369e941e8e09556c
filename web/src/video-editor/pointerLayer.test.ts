import { describe, expect, it } from 'vitest';
import { IDENTITY } from './previewEffects';
import { isDarkColour, placedPoint, pointerLayerAt } from './pointerLayer';
import type { OutputInteractionEvents } from './timeMapping';
import type { TimedInteractionEvent } from './types';

const FULL = { x: 0, y: 0, width: 1, height: 1 };
const cursor = (outputMs: number, x: number, y: number, extra: Partial<TimedInteractionEvent> = {}): TimedInteractionEvent => ({
  kind: 'cursor',
  timestampMs: outputMs,
  outputMs,
  x,
  y,
  ...extra,
});
const events = (patch: Partial<OutputInteractionEvents>): OutputInteractionEvents => ({ cursor: [], click: [], shortcut: [], ...patch });

describe('pointerLayerAt', () => {
  it.each<[string, number, boolean]>([
    ['a fresh cursor', 1_500, true],
    ['750 ms old is still shown', 1_750, true],
    ['751 ms old is not', 1_751, false],
    ['before the first event nothing', 500, false],
  ])('%s', (_name, t, shown) => {
    const state = pointerLayerAt(events({ cursor: [cursor(1_000, 0.5, 0.5)] }), t, FULL, IDENTITY, 800);
    expect(state.cursor !== null).toBe(shown);
  });

  it('shows a click under 650 ms with its progress, and a shortcut under 1,500 ms', () => {
    const timed = events({
      click: [{ kind: 'click', timestampMs: 0, outputMs: 1_000, x: 0.2, y: 0.2, button: 'right' }],
      shortcut: [{ kind: 'shortcut', timestampMs: 0, outputMs: 1_000, keys: ['Command', 'K'] }],
    });
    expect(pointerLayerAt(timed, 1_325, FULL, IDENTITY, 800).click).toEqual({ x: 0.2, y: 0.2, right: true, progress: 0.5 });
    expect(pointerLayerAt(timed, 1_650, FULL, IDENTITY, 800).click).toBeNull();
    expect(pointerLayerAt(timed, 2_499, FULL, IDENTITY, 800).keys).toEqual(['Command', 'K']);
    expect(pointerLayerAt(timed, 2_500, FULL, IDENTITY, 800).keys).toBeNull();
  });

  it.each<[string, TimedInteractionEvent[], boolean]>([
    ['still for the whole threshold', [cursor(0, 0.5, 0.5), cursor(500, 0.503, 0.5), cursor(900, 0.5, 0.502)], true],
    ['a move inside the threshold', [cursor(0, 0.5, 0.5), cursor(500, 0.52, 0.5), cursor(900, 0.5, 0.5)], false],
    ['not yet still for long enough', [cursor(500, 0.5, 0.5), cursor(900, 0.5, 0.5)], false],
  ])('dwells: %s', (_name, list, dwelling) => {
    expect(pointerLayerAt(events({ cursor: list }), 1_000, FULL, IDENTITY, 800).dwelling).toBe(dwelling);
  });

  it('places points through the crop and the zoom, and drops those the export leaves out', () => {
    const crop = { x: 0.5, y: 0, width: 0.5, height: 1 };
    expect(placedPoint({ x: 0.75, y: 0.5 }, crop, IDENTITY)).toEqual({ x: 0.5, y: 0.5 });
    expect(placedPoint({ x: 0.25, y: 0.5 }, crop, IDENTITY)).toBeNull();
    const zoom = { scale: 2, x: -0.5, y: -0.5 };
    expect(placedPoint({ x: 0.5, y: 0.5 }, FULL, zoom)).toEqual({ x: 0.5, y: 0.5 });
    expect(placedPoint({ x: 0.81, y: 0.5 }, FULL, zoom)).toBeNull();
    expect(placedPoint({ x: 0.79, y: 0.5 }, FULL, zoom)?.x).toBeCloseTo(1.08);
  });

  it.each([
    ['#FFFFFF', false],
    ['#20242CFF', true],
    ['#808080', false],
    ['#7F7F7F', true],
  ])('isDarkColour(%s) is %s', (hex, dark) => {
    expect(isDarkColour(hex)).toBe(dark);
  });
});

// The frame stitcher: for each new frame of the scrolled region, how far the
// content moved since the last placed frame (findOverlap.ts), which rows at the
// top and bottom stay fixed (stationaryBands.ts), and which rows of the new
// frame extend the stitched image.
//
// Works on analysis copies (at most 480 wide, never scaled vertically), so every
// row count is in full-resolution rows. Pure: state in, state out.

import { findOverlap } from './findOverlap';
import { cutRows, type AnalysisFrame } from './framePixels';
import { detectStationaryBands, type Bands } from './stationaryBands';

export type { AnalysisFrame } from './framePixels';

export type StitchMovement = 'initial' | 'unmatched' | 'unchanged' | 'up' | 'down';
export type ScrollHint = 'up' | 'down' | null;

export interface StitchState {
  previous: AnalysisFrame | null;
  width: number;
  height: number;
  lastMovementRows: number | null;
  lastDirection: 'up' | 'down' | null;
  stationaryTopRows: number | null;
  stationaryBottomRows: number | null;
  viewportTop: number;
  capturedTop: number;
  capturedBottom: number;
}

export interface StitchCrop {
  placement: 'append' | 'prepend';
  sourceY: number;
  height: number;
  excludeTopRows?: number;
  excludeBottomRows?: number;
}

export interface StitchResult {
  state: StitchState;
  movement: StitchMovement;
  crop: StitchCrop | null;
  limitReached: boolean;
}

export const MAX_STITCHED_HEIGHT = 16000;
export const INVALID_DIMENSIONS = 'The scrolling screenshot frame has invalid dimensions.';

export function emptyStitchState(): StitchState {
  return {
    previous: null,
    width: 0,
    height: 0,
    lastMovementRows: null,
    lastDirection: null,
    stationaryTopRows: null,
    stationaryBottomRows: null,
    viewportTop: 0,
    capturedTop: 0,
    capturedBottom: 0,
  };
}

function isValidFrame(frame: AnalysisFrame): boolean {
  return (
    Number.isInteger(frame.width) &&
    Number.isInteger(frame.height) &&
    frame.width > 0 &&
    frame.height > 0 &&
    frame.data.length === frame.width * frame.height * 4
  );
}

const isPositiveInteger = (value: number) => Number.isInteger(value) && value > 0;

interface Movement {
  direction: 'up' | 'down' | 'unchanged';
  overlapRows: number;
  rank: number;
  bands: Bands;
}

export function resolveMovement(
  previous: AnalysisFrame,
  next: AnalysisFrame,
  hint: ScrollHint,
  predicted: number | null,
  decided: Bands | null,
  lastDirection: 'up' | 'down' | null,
): Movement | null {
  if (!isValidFrame(previous) || !isValidFrame(next)) return null;
  if (previous.width !== next.width || previous.height !== next.height) return null;
  const bands = decided ?? detectStationaryBands(previous, next);
  const a = cutRows(previous, bands.top, bands.bottom);
  const b = cutRows(next, bands.top, bands.bottom);
  const h = previous.height;
  const match = (direction: 'up' | 'down'): Movement | null => {
    const found = direction === 'down' ? findOverlap(a, b, predicted) : findOverlap(b, a, predicted);
    if (!found) return null;
    const movement = found.unchanged ? 0 : a.height - found.overlapRows;
    return { direction: found.unchanged ? 'unchanged' : direction, overlapRows: h - movement, rank: found.rank, bands };
  };
  // Rows that look alike (a terminal's lines, a list) make a shifted frame seem
  // at rest when read the wrong way round: a move the other way wins over that
  // when it lines up exactly or clearly better.
  const settle = (still: Movement, other: Movement | null): Movement =>
    other && other.direction !== 'unchanged' && (other.rank === 0 || other.rank + 4 <= still.rank) ? other : still;
  if (hint === null && lastDirection !== null) {
    const first = match(lastDirection);
    if (first?.direction === 'unchanged') return settle(first, match(lastDirection === 'down' ? 'up' : 'down'));
    if (first) return first;
  }
  if (hint !== null) return match(hint);
  const down = match('down');
  const up = match('up');
  if (down?.direction === 'unchanged') return settle(down, up);
  if (up?.direction === 'unchanged') return settle(up, down);
  if (!down || !up) return down ?? up;
  if (Math.abs(down.rank - up.rank) >= 4) return down.rank < up.rank ? down : up;
  if (up.overlapRows > down.overlapRows || (up.overlapRows === down.overlapRows && up.rank < down.rank)) return up;
  return down;
}

export function stitchFrame(
  state: StitchState,
  frame: AnalysisFrame,
  width: number,
  height: number,
  maximum: number,
  hint: ScrollHint,
): StitchResult {
  if (!isValidFrame(frame) || !isPositiveInteger(width) || !isPositiveInteger(height) || height !== frame.height || !isPositiveInteger(maximum)) {
    throw new Error(INVALID_DIMENSIONS);
  }
  const same = (movement: StitchMovement, limitReached = false): StitchResult => ({ state, movement, crop: null, limitReached });
  if (!state.previous) {
    if (height > maximum) return same('initial', true);
    return {
      state: { ...emptyStitchState(), previous: frame, width, height, capturedBottom: height },
      movement: 'initial',
      crop: { placement: 'append', sourceY: 0, height },
      limitReached: false,
    };
  }
  if (width !== state.width) return same('unmatched');
  const decided =
    state.stationaryTopRows !== null && state.stationaryBottomRows !== null
      ? { top: state.stationaryTopRows, bottom: state.stationaryBottomRows }
      : null;
  const found = resolveMovement(state.previous, frame, hint, state.lastMovementRows, decided, state.lastDirection ?? hint);
  if (!found) return same('unmatched');
  if (found.direction === 'unchanged') return same('unchanged');

  const direction = found.direction;
  const moved = height - found.overlapRows;
  const viewportTop = state.viewportTop + (direction === 'down' ? moved : -moved);
  const capturedTop = Math.min(state.capturedTop, viewportTop);
  const capturedBottom = Math.max(state.capturedBottom, viewportTop + height);
  const prepend = state.capturedTop - capturedTop;
  const append = capturedBottom - state.capturedBottom;
  const excludeTop = decided ? 0 : found.bands.top;
  const excludeBottom = decided ? 0 : found.bands.bottom;
  const stitchedHeight = state.height - excludeTop - excludeBottom + prepend + append;
  if (stitchedHeight <= 0 || stitchedHeight > maximum) return { state, movement: direction, crop: null, limitReached: true };

  let crop: StitchCrop | null = null;
  if (prepend > 0) crop = { placement: 'prepend', sourceY: found.bands.top, height: prepend };
  else if (append > 0) crop = { placement: 'append', sourceY: height - found.bands.bottom - append, height: append };
  // Newly decided bands must still be cut from what is shown even when the
  // frame adds no rows, or the stitched image and its height would disagree.
  else if (excludeTop || excludeBottom) crop = { placement: 'append', sourceY: 0, height: 0 };
  if (crop && excludeTop) crop.excludeTopRows = excludeTop;
  if (crop && excludeBottom) crop.excludeBottomRows = excludeBottom;

  return {
    state: {
      previous: frame,
      width: state.width,
      height: stitchedHeight,
      lastMovementRows: moved,
      lastDirection: direction,
      stationaryTopRows: found.bands.top,
      stationaryBottomRows: found.bands.bottom,
      viewportTop,
      capturedTop,
      capturedBottom,
    },
    movement: direction,
    crop,
    limitReached: false,
  };
}

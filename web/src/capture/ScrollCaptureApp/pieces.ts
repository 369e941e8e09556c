// The stitched image as a list of canvases, top to bottom; new rows become one
// more canvas at either end, and the whole image is drawn only at Finish.
import { context2d, makeCanvas } from './frameIo';
import type { StitchCrop, StitchMovement } from './stitchFrame';

export const FIXED_AREA_INVALID = 'The scrolling screenshot fixed area is invalid.';

export interface Placement {
  pieces: HTMLCanvasElement[];
  added: HTMLCanvasElement | null;
  rebuilt: boolean;
  growingEnd: 'up' | 'down';
}

function withoutRows(piece: HTMLCanvasElement, top: number, bottom: number): HTMLCanvasElement {
  const height = piece.height - top - bottom;
  const copy = makeCanvas(piece.width, height);
  context2d(copy).drawImage(piece, 0, top, piece.width, height, 0, 0, piece.width, height);
  return copy;
}

function cut(pieces: HTMLCanvasElement[], rows: number, fromTop: boolean): void {
  let remaining = rows;
  while (remaining > 0) {
    const index = fromTop ? 0 : pieces.length - 1;
    const piece = pieces[index];
    if (!piece) throw new Error(FIXED_AREA_INVALID);
    if (piece.height <= remaining) {
      pieces.splice(index, 1);
      remaining -= piece.height;
    } else {
      pieces[index] = fromTop ? withoutRows(piece, remaining, 0) : withoutRows(piece, 0, remaining);
      remaining = 0;
    }
  }
}

// Leaves `current` untouched, so a failure keeps what is shown.
export function placeCrop(
  current: HTMLCanvasElement[],
  image: CanvasImageSource,
  sourceWidth: number,
  crop: StitchCrop,
  movement: StitchMovement,
  growingEnd: 'up' | 'down',
): Placement {
  let added: HTMLCanvasElement | null = null;
  if (crop.height > 0) {
    added = makeCanvas(sourceWidth, crop.height);
    context2d(added).drawImage(image, 0, crop.sourceY, sourceWidth, crop.height, 0, 0, sourceWidth, crop.height);
  }
  const pieces = [...current];
  const excludeTop = crop.excludeTopRows ?? 0;
  const excludeBottom = crop.excludeBottomRows ?? 0;
  cut(pieces, excludeTop, true);
  cut(pieces, excludeBottom, false);
  let end = growingEnd;
  if (crop.placement === 'prepend') {
    if (added) pieces.unshift(added);
    end = 'up';
  } else {
    if (added) pieces.push(added);
    if (movement === 'down') end = 'down';
  }
  return { pieces, added, rebuilt: excludeTop > 0 || excludeBottom > 0, growingEnd: end };
}

export function composePieces(pieces: HTMLCanvasElement[], width: number, height: number): HTMLCanvasElement {
  if (pieces.length === 1 && pieces[0]!.width === width && pieces[0]!.height === height) return pieces[0]!;
  const canvas = makeCanvas(width, height);
  const context = context2d(canvas);
  let y = 0;
  for (const piece of pieces) {
    context.drawImage(piece, 0, y);
    y += piece.height;
  }
  return canvas;
}

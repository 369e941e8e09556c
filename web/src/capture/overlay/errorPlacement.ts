// Where the overlay's error box goes: at the top of the page, centred, while
// that leaves the selection's resize handles free; else above the selection,
// below it, beside it or inside it, the first place clear of the selection and
// its handles, else the first clear of the handles. Always inside the page and
// below the fixed controls at its top (the mode hint, the action bar), which
// it never covers. Page points throughout.
import type { PixelSize, Point, Rect } from '../types';

/** The box's usual top, below the fixed controls. */
export const ERROR_TOP = 96;
const EDGE_MARGIN = 8;
const GAP = 8;
/** The size label sits this far above a selection's top edge. */
const LABEL_ROOM = 32;
/** Each resize handle: a 10-point disc centred on a corner or an edge's middle. */
const HANDLE_SIZE = 10;

const overlaps = (a: Rect, b: Rect, margin = 0) =>
  a.x < b.x + b.width + margin && b.x < a.x + a.width + margin && a.y < b.y + b.height + margin && b.y < a.y + a.height + margin;

/** The eight resize handles of a selection, as the overlay draws them. */
export function handleRects(selection: Rect): Rect[] {
  const xs = [selection.x, selection.x + selection.width / 2, selection.x + selection.width];
  const ys = [selection.y, selection.y + selection.height / 2, selection.y + selection.height];
  const rects: Rect[] = [];
  for (const [i, y] of ys.entries())
    for (const [j, x] of xs.entries()) {
      if (i === 1 && j === 1) continue;
      rects.push({ x: x - HANDLE_SIZE / 2, y: y - HANDLE_SIZE / 2, width: HANDLE_SIZE, height: HANDLE_SIZE });
    }
  return rects;
}

/**
 * `controlsBottom`: where the fixed controls end, or null while none show; the
 * box stays below them even where that takes it past the page's bottom.
 */
export function placeOverlayError(size: PixelSize, page: PixelSize, selection: Rect | null, controlsBottom: number | null = null): Point {
  const { width: w, height: h } = size;
  const top = controlsBottom === null ? EDGE_MARGIN : Math.max(EDGE_MARGIN, controlsBottom + GAP);
  const clampX = (x: number) => Math.min(Math.max(x, EDGE_MARGIN), Math.max(EDGE_MARGIN, page.width - EDGE_MARGIN - w));
  const clampY = (y: number) => Math.min(Math.max(y, top), Math.max(top, page.height - EDGE_MARGIN - h));
  const usual = { x: clampX((page.width - w) / 2), y: clampY(ERROR_TOP) };
  if (!selection) return usual;
  const s = selection;
  const centredX = s.x + s.width / 2 - w / 2;
  const middleY = s.y + s.height / 2 - h / 2;
  const candidates = [
    usual,
    { x: centredX, y: s.y - LABEL_ROOM - GAP - h },
    { x: centredX, y: s.y + s.height + GAP + HANDLE_SIZE / 2 },
    { x: s.x - GAP - HANDLE_SIZE / 2 - w, y: middleY },
    { x: s.x + s.width + GAP + HANDLE_SIZE / 2, y: middleY },
    { x: centredX, y: middleY },
  ].map((p) => ({ x: clampX(p.x), y: clampY(p.y) }));
  const handles = handleRects(s);
  const box = (p: Point): Rect => ({ x: p.x, y: p.y, width: w, height: h });
  const clearOfHandles = (p: Point) => handles.every((handle) => !overlaps(box(p), handle, GAP));
  const around: Rect = { x: s.x, y: s.y - LABEL_ROOM, width: s.width, height: s.height + LABEL_ROOM };
  return (
    candidates.find((p) => clearOfHandles(p) && !overlaps(box(p), around, GAP)) ?? candidates.find(clearOfHandles) ?? usual
  );
}

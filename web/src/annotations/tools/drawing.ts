import type { Annotation, AnnotationDocument, Point } from '../model/types';
import { addAnnotation } from '../model/document';
import { MAX_STROKE_POINTS, validContentEdges } from '../model/validate';
import { axisLock, constrain45, rectFromDrag, symmetricSegment } from '../geometry/constraints';
import type { ImageSize } from '../geometry/layout';
import type { SnapGuide } from '../geometry/snap';
import { snapPoint, snapTargets } from '../geometry/snap';
import type { DrawGesture, Modifiers, StageReducer, ToolContext, ToolPointerEvent, ToolStep } from './types';
import { idle } from './types';

/** Screen pixels the pointer must travel before a press becomes a drag. */
export const DRAG_THRESHOLD = 3;
/** Smallest kept line length and rect side, in image fractions. */
export const MIN_DRAWN = 0.005;

export const imageSizeOf = (doc: AnnotationDocument): ImageSize => ({ width: doc.image.widthPixels, height: doc.image.heightPixels });

/** Snaps a drawing point to the image, every annotation and nearby content edges, unless Control is held. */
export function snapDrawingPoint(p: Point, ctx: ToolContext, modifiers: Modifiers): { point: Point; guides: SnapGuide[] } {
  if (modifiers.control) return { point: p, guides: [] };
  const image = imageSizeOf(ctx.document);
  const targets = snapTargets(ctx.document.annotations, validContentEdges(ctx.document.image.contentEdges), { x: [p.x, p.x], y: [p.y, p.y] }, image, ctx.measure);
  return snapPoint(p, targets, image);
}

export function strokePointCount(doc: AnnotationDocument): number {
  let n = 0;
  for (const a of doc.annotations) if (a.kind === 'pen' || a.kind === 'mosaicStroke') n += a.points.length;
  return n;
}

/** How one drawing tool starts, follows and judges its draft. */
export type DraftSpec<A extends Annotation> = {
  begin: (point: Point, ctx: ToolContext) => A;
  follow: (draft: A, gesture: DrawGesture, point: Point, modifiers: Modifiers, ctx: ToolContext) => A;
  /** Called once on release after a drag; brush strokes add their last point here. */
  finish?: (draft: A, gesture: DrawGesture, point: Point, ctx: ToolContext) => A;
  keep: (draft: A) => boolean;
};

const withDraft = (doc: AnnotationDocument, draft: Annotation): AnnotationDocument => ({ ...doc, annotations: [...doc.annotations, draft] });

function moved(a: ToolPointerEvent['screen'], b: ToolPointerEvent['screen']): number {
  return Math.hypot(b.x - a.x, b.y - a.y);
}

export function drawingReducer<A extends Annotation>(spec: DraftSpec<A>): StageReducer {
  return (state, event, ctx): ToolStep => {
    const gesture = state.gesture?.type === 'draw' ? state.gesture : null;
    if (event.type === 'down') {
      if (event.button !== 0 || gesture) return { state, preview: null, guides: [] };
      const { point, guides } = snapDrawingPoint(event.point, ctx, event.modifiers);
      const draft = spec.begin(point, ctx);
      const next: DrawGesture = { type: 'draw', pointerId: event.pointerId, downScreen: event.screen, anchor: point, dragged: false, moved: false, lastPoint: point, draft };
      return { state: { ...state, gesture: next }, preview: withDraft(ctx.document, draft), guides };
    }
    if (!gesture || event.pointerId !== gesture.pointerId) return { state, preview: null, guides: [] };
    if (event.type === 'cancel') return idle(state);
    if (event.type === 'move') {
      const dragged = gesture.dragged || moved(gesture.downScreen, event.screen) > DRAG_THRESHOLD;
      const { point, guides } = snapDrawingPoint(event.point, ctx, event.modifiers);
      const draft = dragged ? spec.follow(gesture.draft as A, gesture, point, event.modifiers, ctx) : gesture.draft;
      const next: DrawGesture = { ...gesture, dragged, moved: true, lastPoint: point, draft };
      return { state: { ...state, gesture: next }, preview: withDraft(ctx.document, draft), guides };
    }
    if (event.type !== 'up') return { state, preview: withDraft(ctx.document, gesture.draft), guides: [] };
    // The shape ends where the button comes up, even when the page saw no move
    // to that point (moves coalesced, or handled after the release on a busy
    // machine): a quick drag is still a drag.
    const dragged = gesture.dragged || moved(gesture.downScreen, event.screen) > DRAG_THRESHOLD;
    if (!dragged) {
      const cleared = ctx.document.selectedId === null ? {} : { select: { ...ctx.document, selectedId: null } };
      return idle(state, { switchToSelect: true, closePopovers: true, ...cleared });
    }
    const { point } = snapDrawingPoint(event.point, ctx, event.modifiers);
    const samePoint = gesture.moved && gesture.lastPoint.x === point.x && gesture.lastPoint.y === point.y;
    const ended = samePoint ? (gesture.draft as A) : spec.follow(gesture.draft as A, { ...gesture, dragged }, point, event.modifiers, ctx);
    const draft = spec.finish ? spec.finish(ended, gesture, point, ctx) : ended;
    if (!spec.keep(draft)) return idle(state);
    try {
      return idle(state, { commit: addAnnotation(ctx.document, draft) });
    } catch {
      // A draft that breaks the document rules is dropped; the document stays as it was.
      return idle(state);
    }
  };
}

/** Line end for arrows, lines and measurements, with their modifier rules. */
export function segmentEnd(kind: 'arrow' | 'line' | 'measurement', anchor: Point, p: Point, modifiers: Modifiers, ctx: ToolContext): { start: Point; end: Point } {
  const image = imageSizeOf(ctx.document);
  let end = p;
  if (kind === 'measurement') end = axisLock(anchor, p, image);
  else if (modifiers.shift) end = constrain45(anchor, p, image);
  if (modifiers.option) return symmetricSegment(anchor, end);
  return { start: anchor, end };
}

export function segmentLongEnough(a: { start: Point; end: Point }): boolean {
  return Math.hypot(a.end.x - a.start.x, a.end.y - a.start.y) >= MIN_DRAWN;
}

export function dragRect(anchor: Point, p: Point, modifiers: Modifiers, ctx: ToolContext, square: boolean) {
  return rectFromDrag(anchor, p, imageSizeOf(ctx.document), { square: square && modifiers.shift, fromCenter: modifiers.option });
}

export const rectLargeEnough = (a: { rect: { width: number; height: number } }) => a.rect.width >= MIN_DRAWN && a.rect.height >= MIN_DRAWN;

/** Appends a stroke point unless the document's point budget is spent. */
export function appendPoint(points: readonly Point[], p: Point, ctx: ToolContext): Point[] {
  if (strokePointCount(ctx.document) + points.length >= MAX_STROKE_POINTS) return points as Point[];
  return [...points, p];
}

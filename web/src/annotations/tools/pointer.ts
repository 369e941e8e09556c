import type { Annotation, AnnotationDocument, Point } from '../model/types';
import { replaceAnnotation, selectAnnotation } from '../model/document';
import { isDocumentValid, validContentEdges } from '../model/validate';
import { annotationBounds } from '../geometry/bounds';
import { curveMiddle } from '../geometry/curve';
import { dragHandle } from '../geometry/dragHandle';
import type { HandleName } from '../geometry/handles';
import { moveAnnotation } from '../geometry/move';
import type { SnapGuide } from '../geometry/snap';
import { snapPoint, snapRect, snapTargets } from '../geometry/snap';
import { imageSizeOf } from './drawing';
import { TOOLS } from './registry';
import type { HandleGesture, MoveGesture, PointerState, ToolContext, ToolPointerEvent, ToolStep } from './types';
import { idle } from './types';

/** Two presses on one text or tag within this many milliseconds open it for editing. */
export const DOUBLE_PRESS_MS = 400;
/** Screen pixels around an arrow's middle that grab its bend. */
export const BEND_GRAB = 9;

const find = (doc: AnnotationDocument, id: string) => doc.annotations.find((a) => a.id === id);

function grabbable(a: Annotation, ctx: ToolContext): boolean {
  if (a.kind === 'highlight' && a.mode === 'spotlight') return TOOLS[ctx.tool].grabsSpotlights === true;
  return true;
}

const others = (doc: AnnotationDocument, id: string) => doc.annotations.filter((a) => a.id !== id);

function snapMoved(original: Annotation, delta: Point, ctx: ToolContext, control: boolean): { annotation: Annotation; guides: SnapGuide[] } {
  const image = imageSizeOf(ctx.document);
  const moved = moveAnnotation(original, delta, image, ctx.measure);
  if (control) return { annotation: moved, guides: [] };
  const b = annotationBounds(moved, image, ctx.measure);
  const targets = snapTargets(others(ctx.document, original.id), validContentEdges(ctx.document.image.contentEdges), { x: [b.x, b.x + b.width], y: [b.y, b.y + b.height] }, image, ctx.measure);
  const snapped = snapRect(b, targets, image);
  if (snapped.guides.length === 0) return { annotation: moved, guides: [] };
  const corrected = { x: delta.x + snapped.rect.x - b.x, y: delta.y + snapped.rect.y - b.y };
  return { annotation: moveAnnotation(original, corrected, image, ctx.measure), guides: snapped.guides };
}

function handleStep(gesture: HandleGesture, event: ToolPointerEvent, ctx: ToolContext): { annotation: Annotation; guides: SnapGuide[] } {
  const image = imageSizeOf(ctx.document);
  let point = event.point;
  let guides: SnapGuide[] = [];
  if (!event.modifiers.control && gesture.handle !== 'bend') {
    const targets = snapTargets(others(ctx.document, gesture.original.id), validContentEdges(ctx.document.image.contentEdges), { x: [point.x, point.x], y: [point.y, point.y] }, image, ctx.measure);
    ({ point, guides } = snapPoint(point, targets, image));
  }
  const options = { fromCenter: event.modifiers.option, ...(event.modifiers.shift ? { aspectRatio: image.height / image.width } : {}) };
  return { annotation: dragHandle(gesture.original, gesture.handle, point, image, options, ctx.measure), guides };
}

const previewWith = (doc: AnnotationDocument, a: Annotation) => replaceAnnotation(doc, a.id, a);

function finishEdit(state: PointerState, ctx: ToolContext, original: Annotation, current: Annotation, extra: Partial<ToolStep> = {}): ToolStep {
  if (current === original) return idle(state);
  const doc = { ...previewWith(ctx.document, current), selectedId: current.id };
  // A gesture whose result breaks the document rules leaves the document as it was.
  return isDocumentValid(doc) ? idle(state, { commit: doc, ...extra }) : idle(state);
}

function pressOnAnnotation(state: PointerState, event: ToolPointerEvent, ctx: ToolContext, a: Annotation): ToolStep {
  const image = imageSizeOf(ctx.document);
  const selected = selectAnnotation(ctx.document, a.id);
  const base = { preview: null, guides: [], ...(ctx.editorOpen ? { commitEditor: true } : {}), ...(selected !== ctx.document ? { select: selected } : {}) };
  const isText = a.kind === 'text' || a.kind === 'tag';
  const last = state.lastPress;
  const lastPress = { annotationId: a.id, time: event.time };
  if (isText && last && last.annotationId === a.id && event.time - last.time <= DOUBLE_PRESS_MS) {
    return { ...base, state: { gesture: null, lastPress: null }, openText: a };
  }
  let handle: HandleName | undefined = event.hit?.handle;
  if (!handle && (a.kind === 'arrow' || a.kind === 'line')) {
    const mid = curveMiddle(a.start, a.end, a.control);
    const distance = Math.hypot((event.point.x - mid.x) * image.width, (event.point.y - mid.y) * image.height) * ctx.zoom;
    if (distance <= BEND_GRAB) handle = 'bend';
  }
  if (handle && handle !== 'move') {
    const gesture: HandleGesture = { type: 'handle', pointerId: event.pointerId, handle, original: a, current: a };
    return { ...base, state: { gesture, lastPress } };
  }
  const gesture: MoveGesture = { type: 'move', pointerId: event.pointerId, startPoint: event.point, original: a, current: a };
  return { ...base, state: { gesture, lastPress } };
}

/**
 * The editor's one entry point for stage pointer events. Presses on an
 * annotation's hit target move it or drag its handle with every tool but crop;
 * everything else goes to the active tool's reducer.
 */
export function reducePointer(state: PointerState, event: ToolPointerEvent, ctx: ToolContext): ToolStep {
  const gesture = state.gesture;
  if (event.type === 'doubleClick') {
    const a = event.hit && find(ctx.document, event.hit.annotationId);
    if (a && (a.kind === 'text' || a.kind === 'tag')) return idle(state, { openText: a });
    if (a && a.kind === 'qr') return idle(state, { openQr: { annotationId: a.id } });
    return { state, preview: null, guides: [] };
  }
  if (gesture && gesture.pointerId !== event.pointerId) return { state, preview: null, guides: [] };

  if (gesture?.type === 'move' || gesture?.type === 'handle') {
    if (event.type === 'cancel') return idle(state);
    if (event.type === 'down') return { state, preview: null, guides: [] };
    const step =
      gesture.type === 'move'
        ? snapMoved(gesture.original, { x: event.point.x - gesture.startPoint.x, y: event.point.y - gesture.startPoint.y }, ctx, event.modifiers.control)
        : handleStep(gesture, event, ctx);
    if (event.type === 'up') {
      const resizedText = gesture.type === 'handle' && step.annotation.kind === 'text' && gesture.original.kind === 'text' && step.annotation.fontSize !== gesture.original.fontSize;
      return finishEdit(state, ctx, gesture.original, step.annotation, resizedText ? { textFontSize: (step.annotation as { fontSize: number }).fontSize } : {});
    }
    return { state: { ...state, gesture: { ...gesture, current: step.annotation } }, preview: previewWith(ctx.document, step.annotation), guides: step.guides };
  }
  if (gesture?.type === 'pan') {
    return event.type === 'up' || event.type === 'cancel' ? idle(state) : { state, preview: null, guides: [] };
  }

  if (!gesture && event.type === 'down') {
    if (event.button !== 0) return { state, preview: null, guides: [] };
    if (ctx.spaceHeld) return { state: { ...state, gesture: { type: 'pan', pointerId: event.pointerId } }, preview: null, guides: [] };
    const hit = event.hit && ctx.tool !== 'crop' ? find(ctx.document, event.hit.annotationId) : undefined;
    if (hit && grabbable(hit, ctx)) return pressOnAnnotation(state, event, ctx, hit);
  }
  return TOOLS[ctx.tool].reducer(state, event, ctx);
}

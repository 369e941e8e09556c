import { Grid2x2 } from 'lucide-react';
import type { MosaicStrokeAnnotation, Point, RedactionAnnotation } from '../model/types';
import type { DraftSpec } from './drawing';
import { appendPoint, dragRect, drawingReducer, imageSizeOf, rectLargeEnough } from './drawing';
import type { StageReducer, ToolContext, ToolDescriptor } from './types';

/** A brush point is added only this share of the brush diameter (at least 1 px) from the last one. */
const BRUSH_SPACING = 1 / 8;

function farEnough(last: Point, p: Point, diameter: number, ctx: ToolContext): boolean {
  const { width, height } = imageSizeOf(ctx.document);
  const spacing = Math.max(1, (diameter * Math.min(width, height)) * BRUSH_SPACING);
  return Math.hypot((p.x - last.x) * width, (p.y - last.y) * height) >= spacing;
}

const brush: DraftSpec<MosaicStrokeAnnotation> = {
  begin: (point, ctx) => ({ id: ctx.newId(), kind: 'mosaicStroke', points: [point], diameter: ctx.options.brushDiameter, strength: ctx.options.mosaicStrength }),
  follow: (draft, _gesture, point, _modifiers, ctx) => {
    const last = draft.points[draft.points.length - 1]!;
    return farEnough(last, point, draft.diameter, ctx) ? { ...draft, points: appendPoint(draft.points, point, ctx) } : draft;
  },
  finish: (draft, gesture, point, ctx) => {
    const last = draft.points[draft.points.length - 1]!;
    if (!gesture.moved || (last.x === point.x && last.y === point.y)) return draft;
    return { ...draft, points: appendPoint(draft.points, point, ctx) };
  },
  keep: (draft) => draft.points.length >= 2,
};

/** Box redactions of the mosaic, blur and solid tools. */
export function redactionDraft(mode: RedactionAnnotation['mode']) {
  return drawingReducer<RedactionAnnotation>({
    begin: (point, ctx) => ({
      id: ctx.newId(),
      kind: 'redaction',
      mode,
      rect: { x: point.x, y: point.y, width: 0, height: 0 },
      strength: mode === 'mosaic' ? ctx.options.mosaicStrength : mode === 'blur' ? ctx.options.blurStrength : 1,
      color: mode === 'solid' ? ctx.style.color : '#000000',
      colorSpace: mode === 'solid' ? (ctx.style.colorSpace ?? 'srgb') : 'srgb',
    }),
    follow: (draft, gesture, point, modifiers, ctx) => ({ ...draft, rect: dragRect(gesture.anchor, point, modifiers, ctx, false) }),
    keep: rectLargeEnough,
  });
}

const brushReducer = drawingReducer(brush);
const boxReducer = redactionDraft('mosaic');

// The mode is read when a gesture starts and kept until it ends.
const mosaicReducer: StageReducer = (state, event, ctx) => {
  const gesture = state.gesture?.type === 'draw' ? state.gesture : null;
  const brushMode = gesture ? gesture.draft.kind === 'mosaicStroke' : ctx.options.mosaicMode === 'brush';
  return (brushMode ? brushReducer : boxReducer)(state, event, ctx);
};

export const mosaicTool: ToolDescriptor = {
  id: 'mosaic',
  labelKey: 'annotation.tool.mosaic',
  icon: Grid2x2,
  shortcut: null,
  reducer: mosaicReducer,
};

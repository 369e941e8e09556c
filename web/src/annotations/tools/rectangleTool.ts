import { RectangleHorizontal } from 'lucide-react';
import type { ShapeAnnotation } from '../model/types';
import { dragRect, drawingReducer, rectLargeEnough } from './drawing';
import { newAnnotationGain, styleFields } from './toolState';
import type { ToolContext, ToolDescriptor } from './types';

export function shapeDraft(kind: 'rectangle' | 'ellipse') {
  return drawingReducer<ShapeAnnotation>({
    begin: (point, ctx: ToolContext) => ({
      id: ctx.newId(),
      kind,
      rect: { x: point.x, y: point.y, width: 0, height: 0 },
      ...styleFields(ctx.style),
      hdrGain: newAnnotationGain(kind, ctx.options)!,
    }),
    follow: (draft, gesture, point, modifiers, ctx) => ({ ...draft, rect: dragRect(gesture.anchor, point, modifiers, ctx, true) }),
    keep: rectLargeEnough,
  });
}

export const rectangleTool: ToolDescriptor = {
  id: 'rectangle',
  labelKey: 'annotation.tool.rectangle',
  icon: RectangleHorizontal,
  shortcut: null,
  reducer: shapeDraft('rectangle'),
};

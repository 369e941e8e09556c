import { Focus } from 'lucide-react';
import type { HighlightAnnotation } from '../model/types';
import { dragRect, drawingReducer, rectLargeEnough } from './drawing';
import { newAnnotationGain } from './toolState';
import type { ToolDescriptor } from './types';

export const highlightTool: ToolDescriptor = {
  id: 'highlight',
  labelKey: 'annotation.tool.highlight',
  icon: Focus,
  shortcut: null,
  grabsSpotlights: true,
  reducer: drawingReducer<HighlightAnnotation>({
    begin: (point, ctx) => ({
      id: ctx.newId(),
      kind: 'highlight',
      mode: 'spotlight',
      hdrGain: newAnnotationGain('highlight', ctx.options)!,
      rect: { x: point.x, y: point.y, width: 0, height: 0 },
      color: ctx.style.color,
      ...(ctx.style.colorSpace ? { colorSpace: ctx.style.colorSpace } : {}),
      opacity: 1,
    }),
    follow: (draft, gesture, point, modifiers, ctx) => ({ ...draft, rect: dragRect(gesture.anchor, point, modifiers, ctx, false) }),
    keep: rectLargeEnough,
  }),
};

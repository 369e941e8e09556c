import { Pencil } from 'lucide-react';
import type { PenAnnotation } from '../model/types';
import { appendPoint, drawingReducer } from './drawing';
import { newAnnotationGain, styleFields } from './toolState';
import type { ToolDescriptor } from './types';

export const penTool: ToolDescriptor = {
  id: 'pen',
  labelKey: 'annotation.tool.pen',
  icon: Pencil,
  shortcut: null,
  reducer: drawingReducer<PenAnnotation>({
    begin: (point, ctx) => ({ id: ctx.newId(), kind: 'pen', points: [point], ...styleFields(ctx.style), hdrGain: newAnnotationGain('pen', ctx.options)! }),
    follow: (draft, _gesture, point, _modifiers, ctx) => ({ ...draft, points: appendPoint(draft.points, point, ctx) }),
    keep: (draft) => draft.points.length >= 2,
  }),
};

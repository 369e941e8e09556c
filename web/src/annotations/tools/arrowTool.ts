import { ArrowUpRight } from 'lucide-react';
import type { MeasurementAnnotation, PathAnnotation } from '../model/types';
import { drawingReducer, segmentEnd, segmentLongEnough } from './drawing';
import { newAnnotationGain, styleFields } from './toolState';
import type { ToolDescriptor } from './types';

export function segmentDraft<K extends 'arrow' | 'line' | 'measurement'>(kind: K) {
  type A = K extends 'measurement' ? MeasurementAnnotation : PathAnnotation;
  return drawingReducer<A>({
    begin: (point, ctx) =>
      ({
        id: ctx.newId(),
        kind,
        start: point,
        end: point,
        ...styleFields(ctx.style),
        hdrGain: newAnnotationGain(kind, ctx.options)!,
      }) as A,
    follow: (draft, gesture, point, modifiers, ctx) => ({ ...draft, ...segmentEnd(kind, gesture.anchor, point, modifiers, ctx) }),
    keep: segmentLongEnough,
  });
}

export const arrowTool: ToolDescriptor = {
  id: 'arrow',
  labelKey: 'annotation.tool.arrow',
  icon: ArrowUpRight,
  shortcut: null,
  reducer: segmentDraft('arrow'),
};

import { ListOrdered } from 'lucide-react';
import type { NumberAnnotation } from '../model/types';
import { addAnnotation, nextStepNumber } from '../model/document';
import { newAnnotationGain } from './toolState';
import type { ToolDescriptor } from './types';
import { idle } from './types';

const MAX_STEP = 9999;
/** Smallest radius of a new step number, as a share of the shorter image side. */
const MIN_RADIUS = 0.025;

export const numberTool: ToolDescriptor = {
  id: 'number',
  labelKey: 'annotation.tool.number',
  icon: ListOrdered,
  shortcut: null,
  reducer: (state, event, ctx) => {
    if (event.type !== 'down' || event.button !== 0) return idle(state);
    if (ctx.editorOpen) return idle(state, { commitEditor: true });
    const value = nextStepNumber(ctx.document, ctx.options.numberStart, ctx.sequence);
    if (value > MAX_STEP) return idle(state, { notice: 'annotation.numberLimit' });
    const number: NumberAnnotation = {
      id: ctx.newId(),
      kind: 'number',
      center: event.point,
      value,
      hdrGain: newAnnotationGain('number', ctx.options)!,
      color: ctx.style.color,
      ...(ctx.style.colorSpace ? { colorSpace: ctx.style.colorSpace } : {}),
      opacity: ctx.style.opacity,
      strokeWidth: Math.max(MIN_RADIUS, ctx.style.strokeWidth),
    };
    try {
      return idle(state, { commit: addAnnotation(ctx.document, number), sequenceId: number.id });
    } catch {
      return idle(state);
    }
  },
};

import { Type } from 'lucide-react';
import type { TagAnnotation, TextAnnotation } from '../model/types';
import { newAnnotationGain } from './toolState';
import type { StageReducer, ToolContext, ToolDescriptor } from './types';
import { idle } from './types';

function colourFields(ctx: ToolContext) {
  return { color: ctx.style.color, ...(ctx.style.colorSpace ? { colorSpace: ctx.style.colorSpace } : {}), opacity: ctx.style.opacity };
}

/** A press opens the inline editor on an empty draft; while one is open it only commits it. */
export function inlineTextReducer(kind: 'text' | 'tag'): StageReducer {
  return (state, event, ctx) => {
    if (event.type !== 'down' || event.button !== 0) return idle(state);
    if (ctx.editorOpen) return idle(state, { commitEditor: true });
    const common = { id: ctx.newId(), text: '', fontSize: ctx.options.textFontSize, textLayout: 'inline' as const, hdrGain: newAnnotationGain(kind, ctx.options)! };
    const draft: TextAnnotation | TagAnnotation =
      kind === 'text'
        ? { ...common, kind: 'text', origin: event.point, ...colourFields(ctx), strokeWidth: ctx.style.strokeWidth }
        : { ...common, kind: 'tag', anchor: event.point, direction: ctx.options.tagDirection, ...colourFields(ctx) };
    return idle(state, { openText: draft });
  };
}

export const textTool: ToolDescriptor = {
  id: 'text',
  labelKey: 'annotation.tool.text',
  icon: Type,
  shortcut: null,
  reducer: inlineTextReducer('text'),
};

import type { ToolDescriptor } from './types';
import { idle } from './types';

/** No tool active: a press on empty stage clears the selection and a drag pans the view. */
export const selectTool: ToolDescriptor = {
  id: 'select',
  labelKey: 'annotation.tool.select',
  icon: null,
  shortcut: null,
  grabsSpotlights: true,
  reducer: (state, event, ctx) => {
    if (event.type === 'down' && event.button === 0) {
      const cleared = ctx.document.selectedId === null ? {} : { select: { ...ctx.document, selectedId: null } };
      return { state: { ...state, gesture: { type: 'pan', pointerId: event.pointerId } }, preview: null, guides: [], ...cleared };
    }
    return idle(state);
  },
};

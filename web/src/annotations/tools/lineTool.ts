import { Minus } from 'lucide-react';
import { segmentDraft } from './arrowTool';
import type { ToolDescriptor } from './types';

/** Lines arrive with stored projects; the toolbar has no button for them. */
export const lineTool: ToolDescriptor = {
  id: 'line',
  labelKey: 'annotation.tool.line',
  icon: Minus,
  shortcut: null,
  reducer: segmentDraft('line'),
};

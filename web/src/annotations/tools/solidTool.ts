import { Square } from 'lucide-react';
import { redactionDraft } from './mosaicTool';
import type { ToolDescriptor } from './types';

/** Solid redactions arrive with stored projects; the toolbar has no button for them. */
export const solidTool: ToolDescriptor = {
  id: 'solid',
  labelKey: 'annotation.tool.solid',
  icon: Square,
  shortcut: null,
  reducer: redactionDraft('solid'),
};

import { Blend } from 'lucide-react';
import { redactionDraft } from './mosaicTool';
import type { ToolDescriptor } from './types';

/** Blur redactions arrive with stored projects; the toolbar has no button for them. */
export const blurTool: ToolDescriptor = {
  id: 'blur',
  labelKey: 'annotation.tool.blur',
  icon: Blend,
  shortcut: null,
  reducer: redactionDraft('blur'),
};

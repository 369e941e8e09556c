import { Tag } from 'lucide-react';
import { inlineTextReducer } from './textTool';
import type { ToolDescriptor } from './types';

export const tagTool: ToolDescriptor = {
  id: 'tag',
  labelKey: 'annotation.tool.tag',
  icon: Tag,
  shortcut: null,
  reducer: inlineTextReducer('tag'),
};

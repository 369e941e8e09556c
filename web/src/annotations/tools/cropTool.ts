import { Crop } from 'lucide-react';
import type { ToolDescriptor } from './types';
import { idle } from './types';

/** The crop frame handles its own pointer input; the stage under it does nothing. */
export const cropTool: ToolDescriptor = {
  id: 'crop',
  labelKey: 'annotation.tool.crop',
  icon: Crop,
  shortcut: null,
  reducer: (state) => idle(state),
};

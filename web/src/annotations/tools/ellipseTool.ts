import { Circle } from 'lucide-react';
import { shapeDraft } from './rectangleTool';
import type { ToolDescriptor } from './types';

export const ellipseTool: ToolDescriptor = {
  id: 'ellipse',
  labelKey: 'annotation.tool.ellipse',
  icon: Circle,
  shortcut: null,
  reducer: shapeDraft('ellipse'),
};

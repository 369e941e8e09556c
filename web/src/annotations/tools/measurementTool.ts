import { Ruler } from 'lucide-react';
import { segmentDraft } from './arrowTool';
import type { ToolDescriptor } from './types';

export const measurementTool: ToolDescriptor = {
  id: 'measurement',
  labelKey: 'annotation.tool.measurement',
  icon: Ruler,
  shortcut: null,
  reducer: segmentDraft('measurement'),
};

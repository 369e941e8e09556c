import { QrCode } from 'lucide-react';
import type { ToolDescriptor } from './types';
import { idle } from './types';

export const qrTool: ToolDescriptor = {
  id: 'qr',
  labelKey: 'annotation.tool.qr',
  icon: QrCode,
  shortcut: null,
  reducer: (state, event, ctx) => {
    if (event.type !== 'down' || event.button !== 0) return idle(state);
    if (ctx.editorOpen) return idle(state, { commitEditor: true });
    return idle(state, { openQr: { point: event.point } });
  },
};

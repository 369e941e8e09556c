import { invoke, type UnlistenFn } from '../shared/bridge';
import { onPayload, onSignal } from '../shared/clients/events';
import type { CaptureRequest } from '../shared/types';
import type { CapturedImageResult } from './captureClient';

export const scrollCaptureClient = {
  begin: (request: CaptureRequest, displayId: string, sourceSessionId?: string | null) =>
    invoke<string>('begin_scrolling_capture', {
      request,
      displayId,
      ...(sourceSessionId ? { sourceSessionId } : {}),
    }),
  cancel: (scrollSessionId: string) => invoke<null>('cancel_scrolling_capture', { scrollSessionId }),
  onCompleted: (handler: (result: CapturedImageResult) => void): Promise<UnlistenFn> =>
    onPayload<CapturedImageResult>('scroll-capture-completed', handler),
  onCancelled: (handler: () => void): Promise<UnlistenFn> => onSignal('scroll-capture-cancelled', handler),
};

export type ScrollCaptureClient = typeof scrollCaptureClient;

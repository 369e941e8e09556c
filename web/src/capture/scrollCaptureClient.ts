import { convertFileSrc, invoke, listen, type UnlistenFn } from '../shared/bridge';
import { onPayload, onSignal } from '../shared/clients/events';
import type { CaptureRequest } from '../shared/types';
import type { CapturedImageResult } from './captureClient';

export type ScrollStepDirection = 'up' | 'down';

export const scrollCaptureClient = {
  begin: (request: CaptureRequest, displayId: string, sourceSessionId?: string | null) =>
    invoke<string>('begin_scrolling_capture', {
      request,
      displayId,
      ...(sourceSessionId ? { sourceSessionId } : {}),
    }),
  captureFrame: (scrollSessionId: string) => invoke<CapturedImageResult>('capture_scrolling_frame', { scrollSessionId }),
  stepAutoScroll: (scrollSessionId: string, direction: ScrollStepDirection) =>
    invoke<boolean>('step_scrolling_capture', { scrollSessionId, direction }),
  settleFrame: (scrollSessionId: string, frameSessionId: string, accepted: boolean) =>
    invoke<null>('settle_scrolling_frame', { scrollSessionId, frameSessionId, accepted }),
  finish: (scrollSessionId: string, pngBytes: Uint8Array) =>
    invoke<null>('finish_scrolling_capture', { scrollSessionId, pngBytes: Array.from(pngBytes) }),
  cancel: (scrollSessionId: string) => invoke<null>('cancel_scrolling_capture', { scrollSessionId }),
  imageSource: (path: string) => convertFileSrc(path),
  onCompleted: (handler: (result: CapturedImageResult) => void): Promise<UnlistenFn> =>
    onPayload<CapturedImageResult>('scroll-capture-completed', handler),
  onCancelled: (handler: () => void): Promise<UnlistenFn> => onSignal('scroll-capture-cancelled', handler),
  onScrollActivity: (sessionId: string, handler: () => void): Promise<UnlistenFn> =>
    listen<{ sessionId?: unknown }>('scroll-capture-activity', (event) => {
      if (event.payload?.sessionId === sessionId) handler();
    }),
};

export type ScrollCaptureClient = typeof scrollCaptureClient;

// The scrolling capture window: asks for one frame at a time, stitches it onto
// the growing image, settles every frame it received, drives automatic
// scrolling and hands the stitched PNG to the native side at Finish.
import { useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useI18n } from '../../i18n';
import { getCurrentWindow } from '../../shared/bridge';
import { ConfirmDialog } from '../../shared/widgets/ConfirmDialog';
import { scrollCaptureClient, type ScrollCaptureClient, type ScrollStepDirection } from '../scrollCaptureClient';
import { AutoScrollControls } from './AutoScrollControls';
import { encodeCanvas as defaultEncode, loadFrame as defaultLoad, type CanvasEncoder, type FrameLoader } from './frameIo';
import { ScrollCaptureHeader } from './ScrollCaptureHeader';
import { ScrollCaptureNotices } from './ScrollCaptureNotices';
import { useAutoScroll } from './useAutoScroll';
import { useAutoScrollSteps } from './useAutoScrollSteps';
import { useFrameSampler } from './useFrameSampler';
import { usePreviewFollowing } from './usePreviewFollowing';
import { useScrollCaptureEnd } from './useScrollCaptureEnd';
import './ScrollCaptureApp.css';

type SamplerClient = Pick<
  ScrollCaptureClient,
  'captureFrame' | 'stepAutoScroll' | 'settleFrame' | 'finish' | 'cancel' | 'imageSource' | 'onScrollActivity'
>;

export interface ScrollCaptureAppProps {
  sessionId: string;
  client?: SamplerClient;
  loadFrame?: FrameLoader;
  encodeCanvas?: CanvasEncoder;
  sampleIntervalMs?: number;
  idleSampleIntervalMs?: number;
}

export function ScrollCaptureApp({
  sessionId,
  client = scrollCaptureClient,
  loadFrame = defaultLoad,
  encodeCanvas = defaultEncode,
  sampleIntervalMs = 64,
  idleSampleIntervalMs,
}: ScrollCaptureAppProps) {
  const { t } = useI18n();
  const idleInterval = idleSampleIntervalMs ?? (sampleIntervalMs === 64 ? 320 : sampleIntervalMs);
  const [error, setError] = useState<string | null>(null);
  const previewRef = useRef<HTMLDivElement>(null);
  const stitchRef = useRef<HTMLDivElement>(null);

  const autoScroll = useAutoScroll();
  const sampler = useFrameSampler({ sessionId, client, loadFrame, sampleIntervalMs, idleInterval, stitchRef, autoScroll, setError, t });
  const end = useScrollCaptureEnd({ sessionId, client, encodeCanvas, sampler, autoScroll, setError });
  useAutoScrollSteps({ sessionId, client, autoScroll, sampler, busy: end.busy, setError });
  const previewHandlers = usePreviewFollowing({ previewRef, stitchRef, sampler });
  const { size, frames, limitReached } = sampler;
  const { busy } = end;

  const toggle = (direction: ScrollStepDirection) => {
    if (end.isBusy() || limitReached) return;
    setError(null);
    autoScroll.toggle(direction);
  };

  // Everything but the controls moves the window, the stitched image included.
  const onDragStart = (event: ReactMouseEvent) => {
    if (event.button !== 0 || (event.target as Element).closest('button, [role="dialog"]')) return;
    void getCurrentWindow()
      .startDragging()
      .catch(() => {});
  };

  return (
    <main className="scroll-capture" data-drag-region onMouseDown={onDragStart}>
      <ScrollCaptureHeader direction={sampler.headerDirection} />
      <div ref={previewRef} className="scroll-capture__preview" data-drag-region {...previewHandlers}>
        <div ref={stitchRef} className="scroll-capture__stitch" role="img" aria-label={t('capture.scrollPreview')} data-drag-region />
        {size.height === 0 ? (
          <div className="scroll-capture__preparing" data-drag-region>
            {t('capture.scrollPreparing')}
          </div>
        ) : null}
      </div>
      <div className="scroll-capture__meta" role="status" data-drag-region>
        <span data-drag-region>
          {size.width} × {size.height}
        </span>
        <span data-drag-region>{t(frames === 1 ? 'capture.scrollFrame' : 'capture.scrollFrames', { count: frames })}</span>
      </div>
      <AutoScrollControls direction={autoScroll.direction} disabled={busy || limitReached} onToggle={toggle} />
      <ScrollCaptureNotices
        limitReached={limitReached}
        pointerHint={autoScroll.pointerHint}
        syncWarning={sampler.syncWarning}
        error={error}
      />
      <footer className="scroll-capture__actions" data-drag-region>
        <button type="button" className="vl-btn vl-btn--secondary" disabled={busy} onClick={end.requestClose}>
          {t('capture.cancel')}
        </button>
        <button type="button" className="vl-btn vl-btn--primary" disabled={busy || size.height === 0} onClick={() => void end.finish()}>
          {busy ? t('capture.capturing') : t('capture.scrollFinish')}
        </button>
      </footer>
      {end.discardOpen ? (
        <ConfirmDialog
          title={t('capture.scrollDiscardTitle')}
          message={t('capture.scrollDiscardMessage')}
          errorMessage={error ?? undefined}
          confirmLabel={t('capture.scrollDiscardConfirm')}
          busy={busy}
          onConfirm={end.confirmDiscard}
          onCancel={end.keepCapturing}
        />
      ) : null}
    </main>
  );
}

export default ScrollCaptureApp;

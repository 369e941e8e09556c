// How the capture ends: Finish draws the stitched image once and hands its PNG
// to the native side; Cancel (the button or Escape) discards it, asking first
// when something has been stitched. Both stop sampling and automatic
// scrolling while they run, and a failure gives the window back with its error.
import { useEffect, useRef, useState } from 'react';
import { normalizeCommandError } from '../../shared/commandError';
import type { ScrollCaptureClient } from '../scrollCaptureClient';
import { useLatest } from '../useLatest';
import type { CanvasEncoder } from './frameIo';
import { composePieces } from './pieces';
import type { AutoScroll } from './useAutoScroll';
import type { FrameSampler } from './useFrameSampler';

export type ScrollCaptureEndOptions = {
  sessionId: string;
  client: Pick<ScrollCaptureClient, 'finish' | 'cancel'>;
  encodeCanvas: CanvasEncoder;
  sampler: Pick<FrameSampler, 'samplingEnabled' | 'clearTimer' | 'mounted' | 'pieces' | 'stitch' | 'stitchedHeight'>;
  autoScroll: Pick<AutoScroll, 'stop'>;
  setError: (message: string | null) => void;
};

export function useScrollCaptureEnd(options: ScrollCaptureEndOptions) {
  const { sessionId, sampler, autoScroll, setError } = options;
  const latest = useLatest(options);
  const [busy, setBusy] = useState(false);
  const [discardOpen, setDiscardOpen] = useState(false);
  const busyRef = useRef(false);

  const setBusyBoth = (value: boolean) => {
    busyRef.current = value;
    setBusy(value);
  };
  const stopEverything = () => {
    sampler.samplingEnabled.current = false;
    autoScroll.stop(true);
    sampler.clearTimer();
    setBusyBoth(true);
    setError(null);
  };
  const failBack = (failure: unknown) => {
    sampler.samplingEnabled.current = true;
    setError(normalizeCommandError(failure).message);
    setBusyBoth(false);
  };

  const finish = async () => {
    if (sampler.pieces.current.length === 0 || sampler.stitchedHeight.current === 0 || busyRef.current) return;
    stopEverything();
    const { client, encodeCanvas } = latest.current;
    try {
      const canvas = composePieces(sampler.pieces.current, sampler.stitch.current.width, sampler.stitch.current.height);
      const bytes = await encodeCanvas(canvas);
      await client.finish(sessionId, bytes);
    } catch (failure) {
      if (sampler.mounted.current) failBack(failure);
    }
  };

  const cancel = async () => {
    if (busyRef.current) return;
    stopEverything();
    try {
      await latest.current.client.cancel(sessionId);
    } catch (failure) {
      if (sampler.mounted.current) failBack(failure);
    }
  };

  const requestClose = () => {
    if (busyRef.current) return;
    if (sampler.stitchedHeight.current === 0) void cancel();
    else setDiscardOpen(true);
  };
  const closeRef = useLatest(requestClose);
  const discardOpenRef = useLatest(discardOpen);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing || discardOpenRef.current) return;
      event.preventDefault();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeRef, discardOpenRef]);

  return {
    busy,
    /** Finishing or cancelling, as of now rather than the last render. */
    isBusy: () => busyRef.current,
    finish,
    requestClose,
    discardOpen,
    confirmDiscard: () => {
      setDiscardOpen(false);
      void cancel();
    },
    keepCapturing: () => setDiscardOpen(false),
  };
}

// The scrolling capture window: asks for one frame at a time, stitches it onto
// the growing image, settles every frame it received, drives automatic
// scrolling and hands the stitched PNG to the native side at Finish.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useI18n } from '../../i18n';
import { getCurrentWindow } from '../../shared/bridge';
import { normalizeCommandError } from '../../shared/commandError';
import { ConfirmDialog } from '../../shared/widgets/ConfirmDialog';
import { ScrollCaptureIcon } from '../ScrollCaptureIcon';
import { scrollCaptureClient, type ScrollCaptureClient, type ScrollStepDirection } from '../scrollCaptureClient';
import { encodeCanvas as defaultEncode, loadFrame as defaultLoad, type CanvasEncoder, type FrameLoader } from './frameIo';
import { composePieces, placeCrop } from './pieces';
import { MAX_STITCHED_HEIGHT, emptyStitchState, stitchFrame, type AnalysisFrame, type StitchMovement } from './stitchFrame';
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

interface AutoScrollStep {
  direction: ScrollStepDirection;
  generation: number;
  minimumCaptureSequence: number;
  posted: boolean | null;
  responseCaptureSequence: number;
  movementObserved: boolean;
  unchangedSamples: number;
}

const FAST_WINDOW_MS = 360;
const ACTIVITY_MARK_MS = 400;
const AUTO_SCROLL_INTERVAL_MS = 80;
const MIN_SAMPLE_GAP_MS = 16;
const FOLLOW_DISTANCE_PX = 24;
const WHEEL_MARK_MS = 160;
const FORGIVEN_DIFFERENCE = 6;

function meanChannelDifference(a: AnalysisFrame, b: AnalysisFrame): number {
  let sum = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    sum += Math.abs(a.data[i]! - b.data[i]!) + Math.abs(a.data[i + 1]! - b.data[i + 1]!) + Math.abs(a.data[i + 2]! - b.data[i + 2]!);
  }
  return sum / (3 * (a.data.length / 4));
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

  const [size, setSize] = useState({ width: 0, height: 0 });
  const [frames, setFrames] = useState(0);
  const [busy, setBusy] = useState(false);
  const [limitReached, setLimitReached] = useState(false);
  const [headerDirection, setHeaderDirection] = useState<'up' | 'down' | null>(null);
  const [autoDirection, setAutoDirection] = useState<ScrollStepDirection | null>(null);
  const [pointerHint, setPointerHint] = useState(false);
  const [syncWarning, setSyncWarning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [discardOpen, setDiscardOpen] = useState(false);

  const previewRef = useRef<HTMLDivElement>(null);
  const stitchRef = useRef<HTMLDivElement>(null);
  const stitch = useRef(emptyStitchState());
  const pieces = useRef<HTMLCanvasElement[]>([]);
  const mounted = useRef(false);
  const sequence = useRef(0);
  const samplingEnabled = useRef(true);
  const timer = useRef<number | null>(null);
  const inFlight = useRef(false);
  const wakeRequested = useRef(false);
  const fastUntil = useRef(0);
  const unmatched = useRef(0);
  const activityStatus = useRef<'pending' | 'ready' | 'unavailable'>('pending');
  const activityRecent = useRef(false);
  const activityTimer = useRef<number | null>(null);
  const generation = useRef(0);
  const pendingStep = useRef<AutoScrollStep | null>(null);
  const stepInFlight = useRef(false);
  const growingEnd = useRef<'up' | 'down'>('down');
  const follow = useRef(true);
  const autoDirectionRef = useRef<ScrollStepDirection | null>(null);
  const busyRef = useRef(false);
  const stitchedHeight = useRef(0);
  const latest = useRef({ client, loadFrame, encodeCanvas, sampleIntervalMs, idleInterval, t });
  latest.current = { client, loadFrame, encodeCanvas, sampleIntervalMs, idleInterval, t };

  const selectDirection = (direction: ScrollStepDirection | null) => {
    autoDirectionRef.current = direction;
    setAutoDirection(direction);
  };
  const setBusyBoth = (value: boolean) => {
    busyRef.current = value;
    setBusy(value);
  };
  const clearTimer = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  // A new generation makes the answer of an older auto-scroll attempt change nothing visible.
  const stopAutoScroll = (dropStep: boolean) => {
    generation.current += 1;
    if (dropStep) pendingStep.current = null;
    selectDirection(null);
    setPointerHint(false);
  };

  const scheduleRef = useRef<(delay: number) => void>(() => {});
  const sampleRef = useRef<() => Promise<void>>(async () => {});

  const wake = useCallback(() => {
    if (!samplingEnabled.current || !mounted.current) return;
    fastUntil.current = performance.now() + FAST_WINDOW_MS;
    if (inFlight.current) wakeRequested.current = true;
    else scheduleRef.current(0);
  }, []);

  scheduleRef.current = (delay: number) => {
    clearTimer();
    timer.current = window.setTimeout(() => {
      timer.current = null;
      void sampleRef.current();
    }, delay);
  };

  sampleRef.current = async () => {
    if (!samplingEnabled.current || inFlight.current || !mounted.current) return;
    const { client: c, loadFrame: load, t: translate } = latest.current;
    inFlight.current = true;
    wakeRequested.current = false;
    sequence.current += 1;
    const s = sequence.current;
    const started = performance.now();
    let frameSession: string | null = null;
    let accepted = false;
    let noted: { step: AutoScrollStep; movement: StitchMovement } | null = null;
    try {
      const frame = await c.captureFrame(sessionId);
      frameSession = frame.sessionId;
      const loaded = await load(c.imageSource(frame.sourcePath));
      if (samplingEnabled.current && stitchRef.current && mounted.current) {
        const state = stitch.current;
        const hint = pendingStep.current?.direction ?? autoDirectionRef.current ?? null;
        const result = stitchFrame(state, loaded.analysis, loaded.sourceWidth, loaded.sourceHeight, MAX_STITCHED_HEIGHT, hint);
        const step = pendingStep.current;
        if (step && s >= step.minimumCaptureSequence && ['up', 'down', 'unchanged'].includes(result.movement)) {
          noted = { step, movement: result.movement };
        }
        if (result.movement === 'unmatched') {
          const reference = state.previous;
          const forgiven =
            activityStatus.current === 'ready' &&
            !activityRecent.current &&
            autoDirectionRef.current === null &&
            state.lastDirection === null &&
            reference !== null &&
            reference.width === loaded.analysis.width &&
            reference.height === loaded.analysis.height &&
            meanChannelDifference(reference, loaded.analysis) <= FORGIVEN_DIFFERENCE;
          if (!forgiven) {
            unmatched.current += 1;
            if (unmatched.current >= 2) {
              setSyncWarning(true);
              pendingStep.current = null;
              if (autoDirectionRef.current !== null) stopAutoScroll(false);
            }
          }
        } else {
          unmatched.current = 0;
          setSyncWarning(false);
        }
        if (result.crop) {
          const placed = placeCrop(pieces.current, loaded.image, loaded.sourceWidth, result.crop, result.movement, growingEnd.current);
          const container = stitchRef.current;
          if (placed.rebuilt) container.replaceChildren(...placed.pieces);
          else if (placed.added && result.crop.placement === 'prepend') container.prepend(placed.added);
          else if (placed.added) container.append(placed.added);
          pieces.current = placed.pieces;
          growingEnd.current = placed.growingEnd;
          setFrames((n) => n + 1);
          setError(null);
        }
        stitch.current = result.state;
        stitchedHeight.current = result.state.height;
        setSize({ width: result.state.width, height: result.state.height });
        if (result.movement === 'initial' || result.movement === 'up' || result.movement === 'down') {
          fastUntil.current = Math.max(fastUntil.current, performance.now() + FAST_WINDOW_MS);
        }
        if (result.movement === 'up' || result.movement === 'down') setHeaderDirection(result.movement);
        if (result.limitReached) {
          setLimitReached(true);
          stopAutoScroll(true);
          samplingEnabled.current = false;
        }
        accepted = true;
      }
    } catch (failure) {
      if (samplingEnabled.current) setError(normalizeCommandError(failure).message || translate('error.unexpectedLocal'));
    }

    if (frameSession !== null) {
      try {
        await c.settleFrame(sessionId, frameSession, accepted);
        const step = pendingStep.current;
        if (accepted && noted && noted.step === step && step) {
          if (noted.movement === step.direction) {
            step.movementObserved = true;
            step.unchangedSamples = 0;
          }
          if (step.posted === true && s > step.responseCaptureSequence) {
            if (noted.movement === step.direction || (noted.movement === 'unchanged' && step.movementObserved)) {
              pendingStep.current = null;
            } else if (noted.movement === 'unchanged') {
              step.unchangedSamples += 1;
              if (step.unchangedSamples >= 3) pendingStep.current = null;
            }
          }
        }
      } catch (failure) {
        samplingEnabled.current = false;
        wakeRequested.current = false;
        stopAutoScroll(true);
        if (mounted.current) setError(normalizeCommandError(failure).message);
        clearTimer();
      }
    }
    inFlight.current = false;
    if (!samplingEnabled.current || !mounted.current) return;
    if (wakeRequested.current) {
      wakeRequested.current = false;
      scheduleRef.current(0);
      return;
    }
    const now = performance.now();
    const { sampleIntervalMs: fast, idleInterval: idle } = latest.current;
    const interval = now < fastUntil.current || activityStatus.current !== 'ready' ? fast : idle;
    scheduleRef.current(Math.max(MIN_SAMPLE_GAP_MS, interval - (now - started)));
  };

  // Sampling and scroll activity live as long as the view.
  useEffect(() => {
    mounted.current = true;
    samplingEnabled.current = true;
    activityStatus.current = 'pending';
    let unlisten: (() => void) | null = null;
    let active = true;
    latest.current.client
      .onScrollActivity(sessionId, () => {
        activityRecent.current = true;
        if (activityTimer.current !== null) window.clearTimeout(activityTimer.current);
        activityTimer.current = window.setTimeout(() => {
          activityRecent.current = false;
          activityTimer.current = null;
        }, ACTIVITY_MARK_MS);
        wake();
      })
      .then(
        (stop) => {
          if (!active) {
            stop();
            return;
          }
          unlisten = stop;
          activityStatus.current = 'ready';
        },
        () => {
          if (active) activityStatus.current = 'unavailable';
        },
      );
    void sampleRef.current();
    return () => {
      active = false;
      mounted.current = false;
      samplingEnabled.current = false;
      inFlight.current = false;
      wakeRequested.current = false;
      activityStatus.current = 'pending';
      clearTimer();
      if (activityTimer.current !== null) window.clearTimeout(activityTimer.current);
      unlisten?.();
    };
  }, [sessionId, wake]);

  // Auto scroll: one attempt at once, then every 80 ms while a direction is selected.
  useEffect(() => {
    if (autoDirection === null || busy || limitReached) return undefined;
    const direction = autoDirection;
    const attempt = () => {
      if (stepInFlight.current || pendingStep.current) return;
      const step: AutoScrollStep = {
        direction,
        generation: generation.current,
        minimumCaptureSequence: sequence.current + 1,
        posted: null,
        responseCaptureSequence: 0,
        movementObserved: false,
        unchangedSamples: 0,
      };
      pendingStep.current = step;
      stepInFlight.current = true;
      const current = () =>
        mounted.current && generation.current === step.generation && autoDirectionRef.current === direction;
      latest.current.client.stepAutoScroll(sessionId, direction).then(
        (posted) => {
          stepInFlight.current = false;
          if (pendingStep.current === step) {
            step.posted = posted;
            step.responseCaptureSequence = sequence.current;
            if (!posted) pendingStep.current = null;
          }
          if (current()) setPointerHint(!posted);
          if (posted) wake();
        },
        (failure: unknown) => {
          stepInFlight.current = false;
          if (pendingStep.current === step) pendingStep.current = null;
          if (current()) {
            stopAutoScroll(false);
            setError(normalizeCommandError(failure).message);
          }
        },
      );
    };
    attempt();
    const repeat = window.setInterval(attempt, AUTO_SCROLL_INTERVAL_MS);
    return () => window.clearInterval(repeat);
  }, [autoDirection, busy, limitReached, sessionId, wake]);

  // Keeps the preview at the growing end while following.
  const frameRequest = useRef<number | null>(null);
  const followGrowingEnd = useCallback(() => {
    const preview = previewRef.current;
    if (!preview || !follow.current || stitchedHeight.current === 0) return;
    const apply = () => {
      preview.scrollTop = growingEnd.current === 'up' ? 0 : preview.scrollHeight;
    };
    apply();
    if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    frameRequest.current = requestAnimationFrame(() => {
      frameRequest.current = null;
      apply();
    });
  }, []);
  useLayoutEffect(followGrowingEnd, [size, followGrowingEnd]);
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(followGrowingEnd);
    if (previewRef.current) observer.observe(previewRef.current);
    if (stitchRef.current) observer.observe(stitchRef.current);
    return () => {
      observer.disconnect();
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    };
  }, [followGrowingEnd]);
  const pointerHeld = useRef(false);
  const wheelUntil = useRef(0);
  const onPreviewScroll = () => {
    const preview = previewRef.current;
    if (!preview || (!pointerHeld.current && performance.now() > wheelUntil.current)) return;
    const distance =
      growingEnd.current === 'up' ? preview.scrollTop : preview.scrollHeight - preview.clientHeight - preview.scrollTop;
    follow.current = distance <= FOLLOW_DISTANCE_PX;
    wheelUntil.current = 0;
  };

  const stopEverything = () => {
    samplingEnabled.current = false;
    stopAutoScroll(true);
    clearTimer();
    setBusyBoth(true);
    setError(null);
  };
  const failBack = (failure: unknown) => {
    samplingEnabled.current = true;
    setError(normalizeCommandError(failure).message);
    setBusyBoth(false);
  };

  const onFinish = async () => {
    if (pieces.current.length === 0 || stitchedHeight.current === 0 || busyRef.current) return;
    stopEverything();
    const { client: c, encodeCanvas: encode } = latest.current;
    try {
      const canvas = composePieces(pieces.current, stitch.current.width, stitch.current.height);
      const bytes = await encode(canvas);
      await c.finish(sessionId, bytes);
    } catch (failure) {
      if (mounted.current) failBack(failure);
    }
  };

  const cancel = async () => {
    if (busyRef.current) return;
    stopEverything();
    try {
      await latest.current.client.cancel(sessionId);
    } catch (failure) {
      if (mounted.current) failBack(failure);
    }
  };

  const requestClose = () => {
    if (busyRef.current) return;
    if (stitchedHeight.current === 0) void cancel();
    else setDiscardOpen(true);
  };
  const closeRef = useRef(requestClose);
  closeRef.current = requestClose;
  const discardOpenRef = useRef(discardOpen);
  discardOpenRef.current = discardOpen;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing || discardOpenRef.current) return;
      event.preventDefault();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const toggle = (direction: ScrollStepDirection) => {
    if (busyRef.current || limitReached) return;
    setError(null);
    generation.current += 1;
    selectDirection(autoDirectionRef.current === direction ? null : direction);
    setPointerHint(false);
  };

  // Everything but the controls moves the window, the stitched image included.
  const onDragStart = (event: ReactMouseEvent) => {
    if (event.button !== 0 || (event.target as Element).closest('button, [role="dialog"]')) return;
    void getCurrentWindow()
      .startDragging()
      .catch(() => {});
  };

  const headerLine =
    headerDirection === 'up'
      ? t('capture.scrollDirectionUp')
      : headerDirection === 'down'
        ? t('capture.scrollDirectionDown')
        : t('capture.scrollKeepScrolling');
  const autoButton = (direction: ScrollStepDirection) => {
    const selected = autoDirection === direction;
    return (
      <button
        type="button"
        className={`vl-btn vl-btn--secondary${selected ? ' is-active' : ''}`}
        aria-pressed={selected}
        disabled={busy || limitReached}
        onClick={() => toggle(direction)}
      >
        <ScrollCaptureIcon name={selected ? 'stop' : direction} />
        {selected ? t('capture.scrollAutoStop') : direction === 'up' ? t('capture.scrollAutoUp') : t('capture.scrollAutoDown')}
      </button>
    );
  };

  return (
    <main className="scroll-capture" data-drag-region onMouseDown={onDragStart}>
      <header className="scroll-capture__header" data-drag-region>
        <div data-drag-region>
          <div className="scroll-capture__title" data-drag-region>
            {t('capture.scrollTitle')}
          </div>
          <div className="scroll-capture__subtitle" data-drag-region>
            {headerLine}
          </div>
        </div>
        <span className="scroll-capture__live" data-drag-region>
          {t('capture.scrollLive')}
        </span>
      </header>
      <div
        ref={previewRef}
        className="scroll-capture__preview"
        data-drag-region
        onScroll={onPreviewScroll}
        onPointerDown={() => {
          pointerHeld.current = true;
        }}
        onPointerUp={() => {
          pointerHeld.current = false;
        }}
        onPointerCancel={() => {
          pointerHeld.current = false;
        }}
        onWheel={() => {
          wheelUntil.current = performance.now() + WHEEL_MARK_MS;
        }}
      >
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
      <div className="scroll-capture__auto" data-drag-region>
        <div className="scroll-capture__auto-title" data-drag-region>
          {t('capture.scrollAutoTitle')}
        </div>
        <div className="scroll-capture__auto-buttons" data-drag-region>
          {autoButton('up')}
          {autoButton('down')}
        </div>
      </div>
      {limitReached ? (
        <div className="scroll-capture__notice" data-drag-region>
          {t('capture.scrollLimit')}
        </div>
      ) : null}
      {pointerHint ? (
        <div className="scroll-capture__notice scroll-capture__notice--direction" role="status" data-drag-region>
          {t('capture.scrollAutoPointerHint')}
        </div>
      ) : null}
      {syncWarning ? (
        <div className="scroll-capture__notice scroll-capture__notice--direction" data-drag-region>
          {t('capture.scrollSyncWarning')}
        </div>
      ) : null}
      {error ? (
        <div className="scroll-capture__error" role="alert" data-drag-region>
          {error}
        </div>
      ) : null}
      <footer className="scroll-capture__actions" data-drag-region>
        <button type="button" className="vl-btn vl-btn--secondary" disabled={busy} onClick={requestClose}>
          {t('capture.cancel')}
        </button>
        <button type="button" className="vl-btn vl-btn--primary" disabled={busy || size.height === 0} onClick={() => void onFinish()}>
          {busy ? t('capture.capturing') : t('capture.scrollFinish')}
        </button>
      </footer>
      {discardOpen ? (
        <ConfirmDialog
          title={t('capture.scrollDiscardTitle')}
          message={t('capture.scrollDiscardMessage')}
          errorMessage={error ?? undefined}
          confirmLabel={t('capture.scrollDiscardConfirm')}
          busy={busy}
          onConfirm={() => {
            setDiscardOpen(false);
            void cancel();
          }}
          onCancel={() => setDiscardOpen(false)}
        />
      ) : null}
    </main>
  );
}

export default ScrollCaptureApp;

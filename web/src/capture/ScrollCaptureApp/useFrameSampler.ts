// Asks for one frame at a time, stitches it onto the growing image and
// settles it with the native side, accepted or not. Frames come fast for a
// while after the page moved or scroll activity woke the sampler, slowly when
// nothing happens; two mismatched frames in a row warn that the image lost
// track of the page, and the height limit ends sampling.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { Translate } from '../../i18n';
import { normalizeCommandError } from '../../shared/commandError';
import type { ScrollCaptureClient } from '../scrollCaptureClient';
import { useLatest } from '../useLatest';
import { stepSettled, type AutoScrollStep } from './autoScrollStep';
import { mismatchForgiven } from './frameDifference';
import type { FrameLoader } from './frameIo';
import { placeCrop } from './pieces';
import { MAX_STITCHED_HEIGHT, emptyStitchState, stitchFrame, type StitchMovement } from './stitchFrame';
import type { AutoScroll } from './useAutoScroll';

export type SamplerClient = Pick<ScrollCaptureClient, 'captureFrame' | 'settleFrame' | 'imageSource' | 'onScrollActivity'>;

export type FrameSamplerOptions = {
  sessionId: string;
  client: SamplerClient;
  loadFrame: FrameLoader;
  /** The gap between frames while the page moves, and while it rests. */
  sampleIntervalMs: number;
  idleInterval: number;
  /** The element the stitched image's canvases live in. */
  stitchRef: RefObject<HTMLDivElement | null>;
  autoScroll: AutoScroll;
  setError: (message: string | null) => void;
  t: Translate;
};

const FAST_WINDOW_MS = 360;
const ACTIVITY_MARK_MS = 400;
const MIN_SAMPLE_GAP_MS = 16;

export function useFrameSampler(options: FrameSamplerOptions) {
  const { sessionId, stitchRef, autoScroll, setError } = options;
  const latest = useLatest(options);

  const [size, setSize] = useState({ width: 0, height: 0 });
  const [frames, setFrames] = useState(0);
  const [limitReached, setLimitReached] = useState(false);
  const [headerDirection, setHeaderDirection] = useState<'up' | 'down' | null>(null);
  const [syncWarning, setSyncWarning] = useState(false);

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
  const growingEnd = useRef<'up' | 'down'>('down');
  const stitchedHeight = useRef(0);

  const clearTimer = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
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
        const hint = autoScroll.pendingStep.current?.direction ?? autoScroll.directionRef.current ?? null;
        const result = stitchFrame(state, loaded.analysis, loaded.sourceWidth, loaded.sourceHeight, MAX_STITCHED_HEIGHT, hint);
        const step = autoScroll.pendingStep.current;
        if (step && s >= step.minimumCaptureSequence && ['up', 'down', 'unchanged'].includes(result.movement)) {
          noted = { step, movement: result.movement };
        }
        if (result.movement === 'unmatched') {
          const forgiven = mismatchForgiven(state.previous, loaded.analysis, {
            activityQuiet: activityStatus.current === 'ready' && !activityRecent.current,
            autoScrolling: autoScroll.directionRef.current !== null,
            directionKnown: state.lastDirection !== null,
          });
          if (!forgiven) {
            unmatched.current += 1;
            if (unmatched.current >= 2) {
              setSyncWarning(true);
              autoScroll.pendingStep.current = null;
              if (autoScroll.directionRef.current !== null) autoScroll.stop(false);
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
          autoScroll.stop(true);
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
        const step = autoScroll.pendingStep.current;
        if (accepted && noted && noted.step === step && step && stepSettled(step, noted.movement, s)) {
          autoScroll.pendingStep.current = null;
        }
      } catch (failure) {
        samplingEnabled.current = false;
        wakeRequested.current = false;
        autoScroll.stop(true);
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

  return {
    size,
    frames,
    limitReached,
    /** The way the page last moved, for the window's subtitle. */
    headerDirection,
    syncWarning,
    /** Asks for a frame now and keeps the fast pace for a while. */
    wake,
    mounted,
    /** The frame last asked for; an automatic step waits for the frames after it. */
    sequence,
    /** False once sampling has ended: at the height limit, a failed settle, or while finishing or cancelling. */
    samplingEnabled,
    clearTimer,
    stitch,
    pieces,
    stitchedHeight,
    /** The end the image grows at, which the preview follows. */
    growingEnd,
  };
}

export type FrameSampler = ReturnType<typeof useFrameSampler>;

// Starting a scrolling capture from a selected region: the region is captured
// first (so the editor holds its first frame), and the scrolling capture begins
// once the editor is ready, with that capture's session as its source.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { normalizeCommandError } from '../../shared/commandError';
import type { CapturedImageResult } from '../captureClient';
import type { ScrollCaptureClient } from '../scrollCaptureClient';
import { isTallEnoughForScrolling, SCROLLING_MINIMUM_HEIGHT } from '../sizes/SelectionResizeTargets';
import type { Selection } from '../types';
import { useLatest } from '../useLatest';

// `begun` is set the moment `begin` takes the start, before it waits for the
// editor: a prepared start and a direct one meet in `begin`, and only the first
// caller may go on to the command.
type ScrollStart = { target: Selection; sourceSessionId: string | null; begun: boolean; beginStarted: boolean; cancelled: boolean };

export type ScrollingInputs = {
  client: ScrollCaptureClient;
  displayId: string;
  whenEditorReady: () => Promise<void> | null;
  onFinished: (result: CapturedImageResult) => void;
  cancelCapture: () => void;
  discard: (sessionId: string) => void;
};

export function useScrollingStart(inputs: ScrollingInputs) {
  const { t } = useI18n();
  const latest = useLatest(inputs);
  const start = useRef<ScrollStart | null>(null);
  const [pending, setPending] = useState(false);
  const [scrolling, setScrolling] = useState(false);
  // Mirrors `scrolling` for callers within one event, before React re-renders.
  const running = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  /** Remembers the region for the start that follows its capture. */
  const prepare = useCallback((target: Selection) => {
    start.current = { target, sourceSessionId: null, begun: false, beginStarted: false, cancelled: false };
    setPending(true);
    setError(null);
  }, []);

  const begin = useCallback(
    async (target: Selection, sourceSessionId: string | null) => {
      // One user action starts at most one capture: a start already on its way
      // or a capture running turns a second trigger into nothing, not an error.
      if (running.current || start.current?.begun) return;
      if (!isTallEnoughForScrolling(target.rectPoints.height)) {
        setError(t('capture.scrollRegionTooShort', { height: SCROLLING_MINIMUM_HEIGHT }));
        start.current = null;
        setPending(false);
        return;
      }
      const record = start.current ?? { target, sourceSessionId, begun: false, beginStarted: false, cancelled: false };
      record.begun = true;
      start.current = record;
      setPending(true);
      setError(null);
      try {
        await latest.current.whenEditorReady();
        if (record.cancelled || !mounted.current) return;
        record.sourceSessionId = sourceSessionId;
        record.beginStarted = true;
        const scrollSessionId = await latest.current.client.begin(target, latest.current.displayId, sourceSessionId);
        if (record.cancelled || !mounted.current) {
          latest.current.client.cancel(scrollSessionId).catch(() => {});
          return;
        }
        running.current = true;
        setScrolling(true);
      } catch (failure) {
        if (!record.cancelled && mounted.current) setError(normalizeCommandError(failure).message);
      } finally {
        if (start.current === record) start.current = null;
        if (mounted.current) setPending(false);
        if (record.cancelled) latest.current.cancelCapture();
      }
    },
    [latest, t],
  );

  /** After the editor is ready: begins a prepared start for a region result, drops it otherwise. */
  const continueAfterEditorReady = useCallback(
    (result: CapturedImageResult | null) => {
      const record = start.current;
      if (!record || record.begun) return;
      if (result?.target?.kind === 'region') void begin(record.target, result.sessionId);
      else {
        start.current = null;
        setPending(false);
      }
    },
    [begin],
  );

  /**
   * Marks a pending start cancelled. True when the start had already begun, in
   * which case its own flow finishes the cancel.
   */
  const cancel = useCallback((): boolean => {
    const record = start.current;
    if (!record) return false;
    record.cancelled = true;
    if (record.sourceSessionId) latest.current.discard(record.sourceSessionId);
    if (record.beginStarted) return true;
    start.current = null;
    setPending(false);
    return false;
  }, [latest]);

  const dropFailed = useCallback((message: string) => {
    if (!start.current) return;
    start.current = null;
    setPending(false);
    setError(message);
  }, []);

  useEffect(() => {
    let live = true;
    const stops: (() => void)[] = [];
    const keep = (subscription: Promise<() => void>) =>
      subscription.then(
        (stop) => (live ? stops.push(stop) : stop()),
        () => {},
      );
    void keep(
      latest.current.client.onCompleted((result) => {
        start.current = null;
        running.current = false;
        setPending(false);
        setScrolling(false);
        setError(null);
        latest.current.onFinished(result);
      }),
    );
    void keep(
      latest.current.client.onCancelled(() => {
        start.current = null;
        running.current = false;
        setPending(false);
        setScrolling(false);
        setError(null);
      }),
    );
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
  }, [latest]);

  return { prepare, begin, continueAfterEditorReady, cancel, dropFailed, pending, scrolling, error, hasStart: () => start.current !== null };
}

export type ScrollingStart = ReturnType<typeof useScrollingStart>;

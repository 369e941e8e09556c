// Confirming a screenshot selection: capture it (cut from the frozen frame or
// captured live), keep this window while the other overlays close, and hand
// the result to the editor. Every session the page creates and then abandons
// is discarded with cancel_session, so nothing is left in the cache.
import { useCallback, useEffect, useRef, useState } from 'react';
import { normalizeCommandError } from '../../shared/commandError';
import type { CaptureClient, CapturedImageResult } from '../captureClient';
import { windowAtPoint } from '../selection/geometry';
import type { CaptureSelectionState, SelectionAction } from '../selection/selectionState';
import type { CaptureContextPayload, Point, Selection } from '../types';
import { newOperationId } from './operationId';
import { windowNeedsFrozenFrame } from './windowNeedsFrozenFrame';

export type ConfirmationInputs = {
  client: CaptureClient;
  captureSessionId: string;
  displayId: string;
  /** Frozen mode without the live choice. */
  frozen: boolean;
  textCapture: boolean;
  state: () => CaptureSelectionState;
  dispatch: (action: SelectionAction) => void;
  refreshContext: (force?: boolean) => Promise<CaptureContextPayload | undefined>;
  lastPointer: () => Point | null;
  suppressed: () => boolean;
  preselectedWindowId: string | null;
  canCapture: () => boolean;
  loadEditor: () => Promise<unknown>;
  waitForFlash: () => Promise<void>;
  waitForLoupe: () => Promise<void>;
};

export type Confirmation = {
  captureSelection: (adjustable: boolean, flash: boolean) => Promise<void>;
  result: CapturedImageResult | null;
  /** Shows another result (a finished scrolling capture); the previous session is discarded when it differs. */
  replaceResult: (next: CapturedImageResult) => void;
  flashRequested: boolean;
  /** Marks a capture in flight as cancelled; resolves once it has settled (its session discarded). */
  cancelInFlight: () => Promise<void>;
  inFlight: () => boolean;
  onEditorReady: () => void;
  /** `capture_editor_ready` succeeded; the editor's hit regions may be reported. */
  editorReady: boolean;
  /** Settles once the editor is ready; rejects when `capture_editor_ready` failed. */
  whenEditorReady: () => Promise<void> | null;
  confirmStartedAt: () => number | null;
};

const SETTLE_LIMIT_MS = 1_500;

// Starts fetching and decoding an image the way the editor loads it (CORS mode
// included, so both share one cache entry).
function preload(url: string): HTMLImageElement {
  const image = new Image();
  image.crossOrigin = 'anonymous';
  image.decoding = 'async';
  image.src = url;
  image.decode().catch(() => {});
  return image;
}

export function useCaptureConfirmation(inputs: ConfirmationInputs): Confirmation {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [result, setResult] = useState<CapturedImageResult | null>(null);
  const [flashRequested, setFlashRequested] = useState(false);
  const [editorReady, setEditorReady] = useState(false);
  const operationId = useRef<string | null>(null);
  const cancelled = useRef(false);
  const mounted = useRef(true);
  const running = useRef<Promise<void> | null>(null);
  const startedAt = useRef<number | null>(null);
  const editorReadyCall = useRef<Promise<void> | null>(null);
  const metricRecorded = useRef(false);
  // The captured image, fetched and decoded while the editor is still being
  // built; held until the editor has shown it, so the engine keeps it cached.
  const preloaded = useRef<HTMLImageElement | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const abandoned = () => cancelled.current || !mounted.current;

  const discard = (sessionId: string) => {
    latest.current.client.cancelSession(sessionId).catch(() => {});
  };

  const run = async (adjustable: boolean, flash: boolean) => {
    const current = latest.current;
    const { client } = current;
    let state = current.state();
    let selection: Selection | null = state.selection;
    if (state.status !== 'ready' || !selection || !current.canCapture() || operationId.current) return;

    if (selection.kind === 'window' && !current.frozen) {
      const context = await current.refreshContext(true);
      if (!mounted.current) return;
      if (context) {
        const chosen = selection;
        const pointer = current.lastPointer();
        const byId =
          (current.suppressed() && chosen.windowId === current.preselectedWindowId) || pointer === null;
        const window = byId
          ? context.windows.find((w) => w.id === chosen.windowId)
          : windowAtPoint(pointer, context.windows, current.displayId);
        if (!window) return;
        selection = { kind: 'window', displayId: window.displayId, windowId: window.id, rectPoints: { ...window.framePoints } };
      }
      state = current.state();
      if (state.status !== 'ready') return;
    }

    startedAt.current = performance.now();
    const id = newOperationId();
    operationId.current = id;
    cancelled.current = false;
    setFlashRequested(flash);
    current.dispatch({ type: 'confirm' });

    const windowInfo = selection.kind === 'window' ? state.windows.find((w) => w.id === selection?.windowId) : undefined;
    const frozenCrop =
      current.frozen && (selection.kind !== 'window' || (windowInfo !== undefined && windowNeedsFrozenFrame(windowInfo, state.windows)));

    let sessionId: string | null = null;
    try {
      if (!current.textCapture) await current.loadEditor();
      if (abandoned()) return;
      if (!frozenCrop && flash && (selection.kind === 'region' || selection.kind === 'window')) {
        await current.waitForFlash();
        if (abandoned()) return;
      }
      await current.waitForLoupe();
      if (abandoned()) return;
      const captured = frozenCrop
        ? await client.captureFrozenTarget(current.captureSessionId, selection, id)
        : await client.captureTarget(selection, id);
      sessionId = captured.sessionId;
      if (!current.textCapture) preloaded.current = preload(client.imageSource(captured.sourcePath));
      if (current.frozen && !(adjustable && frozenCrop)) {
        client.releaseFrozenCaptures(current.captureSessionId).catch(() => {});
      }
      if (abandoned()) {
        discard(captured.sessionId);
        return;
      }
      try {
        await client.retainCaptureOverlay(current.displayId);
      } catch (error) {
        discard(captured.sessionId);
        sessionId = null;
        throw error;
      }
      if (abandoned()) {
        discard(captured.sessionId);
        return;
      }
      operationId.current = null;
      setResult(captured);
      current.dispatch({ type: 'captureSucceeded', adjustable });
    } catch (error) {
      if (abandoned()) {
        if (sessionId) discard(sessionId);
        return;
      }
      operationId.current = null;
      startedAt.current = null;
      current.dispatch({ type: 'captureFailed', error: normalizeCommandError(error).message });
    } finally {
      if (abandoned()) operationId.current = null;
      setFlashRequested(false);
    }
  };

  const captureSelection = useCallback((adjustable: boolean, flash: boolean) => {
    if (running.current) return running.current;
    const attempt = run(adjustable, flash).finally(() => {
      running.current = null;
    });
    running.current = attempt;
    return attempt;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const cancelInFlight = useCallback(async () => {
    const id = operationId.current;
    const attempt = running.current;
    if (!id || !attempt) return;
    cancelled.current = true;
    latest.current.client.cancelCapture(id).catch(() => {});
    // Closing the overlays ends this page; let the capture's own clean-up run first.
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([attempt, new Promise<void>((resolve) => (timer = setTimeout(resolve, SETTLE_LIMIT_MS)))]);
    clearTimeout(timer);
  }, []);

  const onEditorReady = useCallback(() => {
    const { client } = latest.current;
    preloaded.current = null;
    if (!metricRecorded.current && startedAt.current !== null) {
      metricRecorded.current = true;
      const durationMs = Math.max(0, Math.round(performance.now() - startedAt.current));
      startedAt.current = null;
      client.recordScreenshotToEditor(durationMs).catch(() => {});
    }
    editorReadyCall.current ??= new Promise<void>((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
    }).then(() => client.captureEditorReady().then(() => {}));
    editorReadyCall.current.then(
      () => {
        if (mounted.current) setEditorReady(true);
      },
      () => {
        editorReadyCall.current = null;
      },
    );
  }, []);

  const replaceResult = useCallback((next: CapturedImageResult) => {
    setResult((previous) => {
      if (previous && previous.sessionId !== next.sessionId) {
        // One frame later, once the editor shows the new image.
        const { client } = latest.current;
        requestAnimationFrame(() => {
          client.cancelSession(previous.sessionId).catch(() => {});
        });
      }
      return next;
    });
  }, []);

  return {
    captureSelection,
    result,
    replaceResult,
    flashRequested,
    cancelInFlight,
    inFlight: () => operationId.current !== null,
    onEditorReady,
    editorReady,
    whenEditorReady: () => editorReadyCall.current,
    confirmStartedAt: () => startedAt.current,
  };
}

// While a free region stays adjustable in the editor, every change of it is
// captured again in the background. The new image is decoded invisibly and
// swapped in only once loaded, so the editor never shows a blank frame; any
// session that loses the race is discarded.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { normalizeCommandError } from '../../shared/commandError';
import type { CaptureClient, CapturedImageResult } from '../captureClient';
import { sameRect } from '../selection/geometry';
import type { CaptureSelectionState, SelectionAction } from '../selection/selectionState';
import type { Rect } from '../types';
import { useLatest } from '../useLatest';
import { newOperationId } from './operationId';

type Pending = { image: CapturedImageResult; previousRect: Rect; requestedRect: Rect; sequence: number };

export type RecaptureInputs = {
  client: CaptureClient;
  captureSessionId: string;
  frozen: boolean;
  state: CaptureSelectionState;
  result: CapturedImageResult | null;
  replaceResult: (next: CapturedImageResult) => void;
  dispatch: (action: SelectionAction) => void;
};

export function useAdjustmentRecapture(inputs: RecaptureInputs) {
  const { t } = useI18n();
  const latest = useLatest(inputs);
  const lastCaptured = useRef<Rect | null>(null);
  const own = useRef<string | null>(null);
  const sequence = useRef(0);
  const operation = useRef<string | null>(null);
  const [updatePending, setUpdatePending] = useState(false);
  const [pending, setPendingState] = useState<Pending | null>(null);
  // Set with the state, so two answers in one tick still see each other.
  const pendingRef = useRef<Pending | null>(null);
  const setPending = useCallback((next: Pending | null) => {
    pendingRef.current = next;
    setPendingState(next);
  }, []);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const left = pendingRef.current;
      if (left) latest.current.client.cancelSession(left.image.sessionId).catch(() => {});
      if (operation.current) latest.current.client.cancelCapture(operation.current).catch(() => {});
    };
  }, [latest]);

  // A result this hook did not produce (the first capture, a scrolling result) sets the reference rectangle.
  useEffect(() => {
    const result = inputs.result;
    if (result && result.sessionId !== own.current && result.target) lastCaptured.current = { ...result.target.rectPoints };
  }, [inputs.result]);

  const { state, result } = inputs;
  const selection = state.selection;
  const rect = selection?.rectPoints ?? null;
  useEffect(() => {
    const { client, captureSessionId, frozen, dispatch } = latest.current;
    const previousRect = lastCaptured.current;
    if (state.status !== 'adjusting' || state.interaction.kind !== 'idle') return;
    if (selection?.kind !== 'region' || state.selectedUiElementId !== null || !result || !rect || !previousRect) return;
    if (sameRect(rect, previousRect)) return;
    const current = ++sequence.current;
    if (operation.current) client.cancelCapture(operation.current).catch(() => {});
    const id = newOperationId();
    operation.current = id;
    setUpdatePending(true);
    const requestedRect = { ...rect };
    const request = { kind: 'region' as const, displayId: selection.displayId, rectPoints: requestedRect };
    const capture = frozen ? client.captureFrozenTarget(captureSessionId, request, id) : client.captureTarget(request, id);
    capture.then(
      (image) => {
        if (operation.current === id) operation.current = null;
        if (current !== sequence.current || !mounted.current || !latest.current.result) {
          client.cancelSession(image.sessionId).catch(() => {});
          return;
        }
        // An older answer still loading is replaced: its session goes too.
        const superseded = pendingRef.current;
        if (superseded && superseded.image.sessionId !== image.sessionId) client.cancelSession(superseded.image.sessionId).catch(() => {});
        setPending({ image, previousRect, requestedRect, sequence: current });
      },
      (failure: unknown) => {
        if (operation.current === id) operation.current = null;
        if (current !== sequence.current || !mounted.current) return;
        setUpdatePending(false);
        dispatch({ type: 'adjustmentFailed', rectPoints: previousRect, error: normalizeCommandError(failure).message });
      },
    );
  }, [state.status, state.interaction.kind, state.selectedUiElementId, selection?.kind, selection?.displayId, rect?.x, rect?.y, rect?.width, rect?.height, result, latest]); // eslint-disable-line react-hooks/exhaustive-deps

  const onPreloaded = useCallback(() => {
    const done = pendingRef.current;
    if (!done) return;
    setPending(null);
    if (done.sequence !== sequence.current) {
      latest.current.client.cancelSession(done.image.sessionId).catch(() => {});
      return;
    }
    own.current = done.image.sessionId;
    lastCaptured.current = done.requestedRect;
    setUpdatePending(false);
    latest.current.replaceResult(done.image);
  }, [latest, setPending]);

  const onPreloadFailed = useCallback(() => {
    const done = pendingRef.current;
    if (!done) return;
    setPending(null);
    latest.current.client.cancelSession(done.image.sessionId).catch(() => {});
    if (done.sequence !== sequence.current) return;
    setUpdatePending(false);
    latest.current.dispatch({ type: 'adjustmentFailed', rectPoints: done.previousRect, error: t('capture.selectionPreviewFailed') });
  }, [latest, setPending, t]);

  return { updatePending, preload: pending?.image ?? null, onPreloaded, onPreloadFailed };
}

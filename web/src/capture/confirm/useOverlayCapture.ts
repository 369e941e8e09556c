// One page's capture from the confirm to the editor: a screenshot is captured
// and handed to the editor (adjustable while it is a free region of an
// ordinary launch), a recording is handed to the recording flow, a scrolling
// capture starts from the captured region once the editor is ready, and an
// adjusted region is captured again. A double click in record mode and a
// repeat launch confirm by themselves.
import { useCallback, useEffect, useRef } from 'react';
import { normalizeCommandError } from '../../shared/commandError';
import type { CaptureClient } from '../captureClient';
import type { RefreshContext } from '../CaptureOverlayApp';
import type { Workflow } from '../overlay/overlayRules';
import type { DisplayActivation } from '../overlay/useDisplayActivation';
import type { FrozenFrame } from '../overlay/useFrozenFrame';
import type { RecordingPreflight } from '../recording/useRecordingPreflight';
import type { ScrollCaptureClient } from '../scrollCaptureClient';
import type { SelectionAction } from '../selection/selectionState';
import { isTallEnoughForScrolling } from '../sizes/SelectionResizeTargets';
import type { Selection } from '../types';
import { useLatest } from '../useLatest';
import type { SelectionStore } from '../useSelectionStore';
import { useAdjustmentRecapture } from './useAdjustmentRecapture';
import { useCaptureConfirmation } from './useCaptureConfirmation';
import { useFlashWait } from './useFlashWait';
import { useScrollingStart } from './useScrollingStart';

export type OverlayCaptureOptions = {
  client: CaptureClient;
  scrollCaptureClient: ScrollCaptureClient;
  captureSessionId: string;
  displayId: string;
  workflow: Workflow;
  textCapture: boolean;
  /** An ordinary launch, not a repeat of the last capture. */
  defaultLaunch: boolean;
  /** A repeat launch: its region is captured once it is ready here, unless the launch found it unusable. */
  repeat: { target: Selection | null; issue: string | null } | null;
  frozen: boolean;
  frozenFrame: FrozenFrame | null;
  store: SelectionStore;
  dispatch: (action: SelectionAction) => void;
  refreshContext: RefreshContext;
  activation: Pick<DisplayActivation, 'lastPointer' | 'suppressed'>;
  /** The window preselected at launch, captured by its id while the pointer has not moved. */
  preselectedWindowId: string | null;
  loadEditor: () => Promise<unknown>;
  /** Settles once no live capture for the loupe is in flight. */
  waitForLoupe: () => Promise<void>;
  recording: Pick<RecordingPreflight, 'confirm'>;
};

export function useOverlayCapture(inputs: OverlayCaptureOptions) {
  const { client, captureSessionId, displayId, workflow, textCapture, defaultLaunch, repeat, frozen, store, dispatch, recording } = inputs;
  const { state } = store;
  const flash = useFlashWait();

  const confirmation = useCaptureConfirmation({
    client,
    captureSessionId,
    displayId,
    frozen,
    textCapture,
    state: store.current,
    dispatch,
    refreshContext: inputs.refreshContext,
    lastPointer: () => inputs.activation.lastPointer.current,
    suppressed: () => inputs.activation.suppressed.current,
    preselectedWindowId: inputs.preselectedWindowId,
    canCapture: () => !frozen || inputs.frozenFrame !== null,
    loadEditor: inputs.loadEditor,
    waitForFlash: flash.wait,
    waitForLoupe: inputs.waitForLoupe,
  });

  const confirmSelection = useCallback(() => {
    const current = store.current();
    if (workflow === 'recording') {
      if (current.status === 'ready' && current.selection) void recording.confirm(current.selection);
      return;
    }
    if (workflow !== 'screenshot') return;
    const adjustable = current.selection?.kind === 'region' && current.selectedUiElementId === null && !textCapture && defaultLaunch;
    void confirmation.captureSelection(adjustable, true);
  }, [workflow, textCapture, defaultLaunch, confirmation, store, recording]);

  const scroll = useScrollingStart({
    client: inputs.scrollCaptureClient,
    displayId,
    whenEditorReady: confirmation.whenEditorReady,
    onFinished: (result) => {
      confirmation.replaceResult(result);
      dispatch({ type: 'confirm' });
      dispatch({ type: 'captureSucceeded' });
    },
    cancelCapture: () => dispatch({ type: 'cancel' }),
    discard: (sessionId) => {
      client.cancelSession(sessionId).catch(() => {});
    },
  });
  const resultRef = useLatest(confirmation.result);
  const recapture = useAdjustmentRecapture({
    client,
    captureSessionId,
    frozen,
    state,
    result: confirmation.result,
    replaceResult: confirmation.replaceResult,
    dispatch,
  });
  const editorReady = useCallback(() => {
    confirmation.onEditorReady();
    confirmation.whenEditorReady()?.then(
      () => scroll.continueAfterEditorReady(resultRef.current),
      (failure: unknown) => scroll.dropFailed(normalizeCommandError(failure).message),
    );
  }, [confirmation, scroll, resultRef]);

  /** The bar's scrolling capture: the region is captured first, for the editor to hold its first frame. */
  const startScrollingFromBar = () => {
    const current = store.current().selection;
    if (!current || !isTallEnoughForScrolling(current.rectPoints.height)) return;
    scroll.prepare(current);
    void confirmation.captureSelection(false, false);
  };

  // The first edit ends the adjusting: the region is kept and the still screen let go.
  const editingStarted = () => {
    if (store.current().status === 'adjusting') {
      dispatch({ type: 'lockSelection' });
      client.releaseFrozenCaptures(captureSessionId).catch(() => {});
    }
  };

  const startScrollingFromEditor =
    confirmation.result?.target?.kind === 'region'
      ? () => {
          const result = confirmation.result;
          if (!result?.target) return;
          if (store.current().status === 'adjusting') dispatch({ type: 'lockSelection' });
          client.releaseFrozenCaptures(captureSessionId).catch(() => {});
          void scroll.begin(result.target as Selection, result.sessionId);
        }
      : undefined;

  useEffect(() => {
    if (state.activationRequested && state.status === 'ready' && state.selection) {
      store.dispatch({ type: 'consumeActivation' });
      confirmSelection();
    }
  }, [state.activationRequested, state.status, state.selection, confirmSelection, store]);

  const repeatDone = useRef(false);
  useEffect(() => {
    if (repeatDone.current || !repeat || repeat.issue !== null) return;
    if (!repeat.target || repeat.target.displayId !== displayId || state.status !== 'ready') return;
    repeatDone.current = true;
    void confirmation.captureSelection(false, true);
  }, [state.status, repeat, displayId, confirmation]);

  return {
    confirmation,
    scroll,
    recapture,
    /** The selection's confirm flash ended. */
    flashEnded: flash.ended,
    confirmSelection,
    startScrollingFromBar,
    startScrollingFromEditor,
    editingStarted,
    editorReady,
    /** The shown result as of the last render, for handlers that outlive it. */
    resultRef,
  };
}
export type OverlayCapture = ReturnType<typeof useOverlayCapture>;

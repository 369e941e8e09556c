// Cancelling the capture, from whatever stage it is in. Once the selection is
// cancelled, the capture in flight settles (its session discarded) and the
// overlays close.
import { useCallback, useEffect, useRef } from 'react';
import type { CaptureClient, CapturedImageResult } from '../captureClient';
import type { RecordingPreflight } from '../recording/useRecordingPreflight';
import type { SelectionAction, SelectionStatus } from '../selection/selectionState';
import type { Confirmation } from './useCaptureConfirmation';
import type { ScrollingStart } from './useScrollingStart';

export type CaptureCancelOptions = {
  client: CaptureClient;
  status: SelectionStatus;
  dispatch: (action: SelectionAction) => void;
  confirmation: Confirmation;
  scroll: Pick<ScrollingStart, 'hasStart' | 'cancel'>;
  /** The shown result as of the last render. */
  resultRef: { readonly current: CapturedImageResult | null };
  recording: Pick<RecordingPreflight, 'cancel'>;
};

export function useCaptureCancel({ client, status, dispatch, confirmation, scroll, resultRef, recording }: CaptureCancelOptions) {
  const cancelCapture = useCallback(() => {
    // A countdown or a start under way is cancelled by the recording flow.
    if (recording.cancel()) return;
    const current = resultRef.current;
    if (scroll.hasStart() && current) client.cancelSession(current.sessionId).catch(() => {});
    // A scrolling start that already began finishes the cancel itself.
    if (scroll.cancel()) return;
    dispatch({ type: 'cancel' });
  }, [dispatch, scroll, client, resultRef, recording]);

  const closing = useRef(false);
  useEffect(() => {
    if (status !== 'cancelled' || closing.current) return;
    closing.current = true;
    void confirmation.cancelInFlight().then(() => client.closeCaptureOverlays().catch(() => {}));
  }, [status, confirmation, client]);

  return { cancelCapture };
}

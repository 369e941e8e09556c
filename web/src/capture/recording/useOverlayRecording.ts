// Record mode's settings, checks and start, and the camera preview they share
// with the selection preview: the camera opens in record mode while the
// camera is chosen and allowed and the recording is still being set up.
import type { AppSettings } from '../../shared/types';
import type { DesktopCapabilities } from '../captureClient';
import type { PersistSettings } from '../CaptureOverlayApp';
import type { Workflow } from '../overlay/overlayRules';
import type { SelectionAction, SelectionStatus } from '../selection/selectionState';
import type { DisplayInfo } from '../types';
import { showsPreviews } from './overlayRecordingState';
import { useCameraPreview } from './useCameraPreview';
import { useRecordingPreflight, type RecordingPreflightClient } from './useRecordingPreflight';

export type OverlayRecordingOptions = {
  sessionId: string;
  settings: AppSettings;
  capabilities: DesktopCapabilities;
  persistSettings: PersistSettings;
  client: RecordingPreflightClient;
  workflow: Workflow;
  selectionStatus: SelectionStatus;
  display: DisplayInfo;
  dispatch: (action: SelectionAction) => void;
};

export function useOverlayRecording(inputs: OverlayRecordingOptions) {
  const { workflow, dispatch } = inputs;
  const flow = useRecordingPreflight({
    sessionId: inputs.sessionId,
    settings: inputs.settings,
    capabilities: inputs.capabilities,
    persistSettings: inputs.persistSettings,
    client: inputs.client,
    listening: workflow === 'recording',
    // Called as a recording starts, long after the session below exists.
    releasePreviews: () => cameraSession.releaseForRecording(),
    cancelCapture: () => dispatch({ type: 'cancel' }),
    display: inputs.display,
  });
  const cameraSession = useCameraPreview({
    wanted:
      workflow === 'recording' &&
      flow.edited.camera &&
      flow.cameraPermission === 'granted' &&
      inputs.selectionStatus !== 'cancelled' &&
      showsPreviews(flow.recording.phase),
    deviceId: flow.edited.cameraDeviceId,
  });
  return { flow, cameraSession };
}

// The recording settings dialog as the overlay opens it: fed from the page's
// recording flow and placed beside the selection. The screen needs no asking:
// the page is already showing it.
import type { ReactElement } from 'react';
import type { AppSettings } from '../../shared/types';
import type { DesktopCapabilities } from '../captureClient';
import type { CameraPreviewSession } from './cameraPreviewSession';
import type { PanelAnchor } from './panelPlacement';
import { RecordingPreflightPanel, type RecordingPreflightPanelProps } from './RecordingPreflightPanel';
import { recordingPresets } from './recordingSettings';
import type { RecordingPreflight } from './useRecordingPreflight';

type Props = {
  flow: RecordingPreflight;
  settings: AppSettings;
  capabilities: DesktopCapabilities;
  anchor: PanelAnchor | null;
  cameraSession: CameraPreviewSession;
  recordingClient: RecordingPreflightPanelProps['recordingClient'];
  displayId: string;
  /** The selection's own preview shows the camera, so the dialog does not. */
  previewInSelection: boolean;
  onConfirm: () => void;
};

export function OverlayRecordingPanel({ flow, settings, ...props }: Props): ReactElement {
  return (
    <RecordingPreflightPanel
      settings={flow.edited}
      presets={recordingPresets(settings)}
      presetId={flow.presetId}
      capabilities={props.capabilities}
      anchor={props.anchor}
      blockedIssue={flow.blockedIssue}
      saveError={flow.recordingError}
      saving={flow.saving}
      microphonePermission={flow.microphonePermission}
      cameraPermission={flow.cameraPermission}
      cameraSession={props.cameraSession}
      recordingClient={props.recordingClient}
      displayId={props.displayId}
      screenPermission="granted"
      previewInSelection={props.previewInSelection}
      preflightValid={flow.preflightValid}
      onRequestMicrophone={flow.requestMicrophone}
      onRequestCamera={flow.requestCamera}
      onValidationChange={flow.reportValidation}
      onDiagnosticsChange={flow.setDiagnosticsOpen}
      onChange={flow.setEdited}
      onChoosePreset={flow.choosePreset}
      onCancel={flow.cancelSettings}
      onConfirm={props.onConfirm}
    />
  );
}

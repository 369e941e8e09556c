// Record mode's views over a ready selection: the preview of what the
// recording will look like, whose edits reach the committed settings at once
// while the panel is closed; the bar that starts it or opens its settings;
// and the countdown before it starts.
import type { ReactElement } from 'react';
import type { RecordingSettings } from '../../shared/defaults';
import { relativeRect } from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, Selection } from '../types';
import type { CameraPreviewSession } from './cameraPreviewSession';
import { EmbeddedRecordingBar } from './EmbeddedRecordingBar';
import { RecordingCountdown } from './RecordingCountdown';
import { RecordingSelectionPreview } from './RecordingSelectionPreview';
import type { RecordingPreflight, RecordingPreflightClient } from './useRecordingPreflight';

type Props = {
  flow: RecordingPreflight;
  cameraSession: CameraPreviewSession;
  client: RecordingPreflightClient;
  display: DisplayInfo;
  selection: Selection | null;
  previewShown: boolean;
  barShown: boolean;
  /** A released element drag waits for its bounds: the bar cannot start yet. */
  gesture: boolean;
  /** The countdown is centred on the selection rather than on the page. */
  countdownOnSelection: boolean;
  onStart: () => void;
  onOpenSettings: () => void;
  onCancel: () => void;
};

export function OverlayRecordingViews(props: Props): ReactElement {
  const { flow, selection, display } = props;
  const phase = flow.recording.phase;
  const editFromPreview = (next: RecordingSettings) => (flow.panelOpen ? flow.setEdited(next) : flow.commitEdited(next));
  return (
    <>
      {props.previewShown && selection ? (
        <RecordingSelectionPreview
          rect={relativeRect(selection.rectPoints, display.framePoints)}
          scale={display.scaleFactor}
          settings={flow.edited}
          cameraPermission={flow.cameraPermission}
          microphonePermission={flow.microphonePermission}
          displayId={display.id}
          client={props.client}
          interactive={flow.panelOpen}
          diagnosticsOpen={flow.diagnosticsOpen}
          disabled={flow.saving || phase === 'countdown'}
          onChange={editFromPreview}
          cameraSession={props.cameraSession}
        />
      ) : null}
      {props.barShown ? (
        <EmbeddedRecordingBar
          phase={phase}
          checking={flow.checking}
          saving={flow.saving}
          gesture={props.gesture}
          onStart={props.onStart}
          onOpenSettings={props.onOpenSettings}
          onCancel={props.onCancel}
        />
      ) : null}
      {phase === 'countdown' ? (
        <RecordingCountdown
          seconds={flow.recording.countdownRemaining}
          around={props.countdownOnSelection && selection ? relativeRect(selection.rectPoints, display.framePoints) : null}
          page={display.framePoints}
        />
      ) : null}
    </>
  );
}

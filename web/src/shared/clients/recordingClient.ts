import { convertMediaSrc, invoke, type UnlistenFn } from '../bridge';
import { saveDialog } from '../shellDialog';
import { closeWindow } from '../shellWindow';
import { translateCurrent } from '../translateCurrent';
import type { RecordingSettings } from '../defaults';
import type {
  CaptureRequest,
  JsonObject,
  RecordingAudioLevel,
  RecordingInputDevices,
  RecordingMarker,
  RecordingRecoveryCandidate,
  RecordingRejectedRange,
  RecordingSnapshot,
} from '../types';
import { chooseOneDirectory } from './dialogs';
import { onPayload, onSignal } from './events';
import { permissionsClient } from './permissionsClient';

export type MarkerKind = 'normal' | (string & {});

export const recordingClient = {
  microphoneStatus: () => permissionsClient.status('microphone'),
  requestMicrophonePermission: () => permissionsClient.request('microphone'),
  cameraStatus: () => permissionsClient.status('camera'),
  requestCameraPermission: () => permissionsClient.request('camera'),
  interactionPermissionStatus: () => permissionsClient.status('inputMonitoring'),
  requestInteractionPermission: () => permissionsClient.request('inputMonitoring'),
  inputDevices: () => invoke<RecordingInputDevices>('recording_input_devices'),
  sampleSystemAudio: (displayId: string) => invoke<RecordingAudioLevel>('sample_recording_system_audio', { displayId }),
  recordingAvailableBytes: () => invoke<number>('recording_available_bytes'),
  startRecording: (request: CaptureRequest, settings: RecordingSettings) =>
    invoke<RecordingSnapshot>('start_recording', { request, settings }),
  pauseRecording: (sessionId: string) => invoke<RecordingSnapshot>('pause_recording', { sessionId }),
  resumeRecording: (sessionId: string) => invoke<RecordingSnapshot>('resume_recording', { sessionId }),
  stopRecording: (sessionId: string) => invoke<RecordingSnapshot>('stop_recording', { sessionId }),
  cancelRecording: (sessionId: string) => invoke<RecordingSnapshot>('cancel_recording', { sessionId }),
  recordingStatus: () => invoke<RecordingSnapshot | null>('recording_status'),
  markRecording: (sessionId: string, kind?: MarkerKind, label?: string) =>
    invoke<RecordingMarker>('mark_recording', { sessionId, kind: kind ?? 'normal', label }),
  recordingMarkers: (sessionId: string) => invoke<RecordingMarker[]>('recording_markers', { sessionId }),
  removeRecordingMarker: (sessionId: string, markerId: string) =>
    invoke<RecordingMarker[]>('remove_recording_marker', { sessionId, markerId }),
  recordingRejectedRanges: (sessionId: string) => invoke<RecordingRejectedRange[]>('recording_rejected_ranges', { sessionId }),
  prepareRecordingRetake: (sessionId: string) => invoke<RecordingRejectedRange>('prepare_recording_retake', { sessionId }),
  undoRecordingRetake: (sessionId: string, rangeId: string) =>
    invoke<RecordingSnapshot>('undo_recording_retake', { sessionId, rangeId }),
  maintenanceReport: () => invoke<JsonObject>('maintenance_report'),
  saveRecording: (sessionId: string, destination: string) =>
    invoke<null>('save_recording', { sessionId, destination }),
  exportCaptureFolder: (sessionId: string, parentDirectory: string) =>
    invoke<null>('export_capture_folder', { sessionId, parentDirectory }),
  chooseSaveDestination: (defaultPath: string) =>
    saveDialog({
      title: translateCurrent('dialog.saveRecording'),
      defaultPath,
      filters: [{ name: translateCurrent('dialog.mp4Video'), extensions: ['mp4'] }],
    }),
  chooseCaptureExportDirectory: () => chooseOneDirectory('dialog.exportCaptureFolder'),
  copyRecordingFile: (sessionId: string) => invoke<null>('copy_recording_file', { sessionId }),
  shareRecordingFile: (sessionId: string) => invoke<null>('share_recording_file', { sessionId }),
  discardRecording: (sessionId: string) => invoke<null>('discard_recording', { sessionId }),
  listRecoverableRecordings: () => invoke<RecordingRecoveryCandidate[]>('list_recoverable_recordings'),
  recoverRecording: (sessionId: string, destination: string) =>
    invoke<null>('recover_recording', { sessionId, destination }),
  discardRecoverableRecording: (sessionId: string) => invoke<null>('discard_recoverable_recording', { sessionId }),
  beginRecording: () => invoke<null>('begin_recording'),
  ensureRecordingHistory: (sessionId: string) => invoke<null>('ensure_recording_history', { sessionId }),
  closeRecordingWindow: () => closeWindow(),
  hideRecordingControls: () => invoke<null>('hide_recording_controls'),
  takeCancelRecordingRequest: () => invoke<string | null>('take_recording_cancel_request'),
  showRecoveryCenter: () => invoke<null>('show_recovery_center'),
  videoSource: (path: string) => convertMediaSrc(path),
  defaultRecordingName: () => invoke<string>('default_recording_name'),
  onRecordingState: (handler: (snapshot: RecordingSnapshot) => void): Promise<UnlistenFn> =>
    onPayload<RecordingSnapshot>('recording-state-changed', handler),
  onCancelRecordingRequested: (handler: () => void): Promise<UnlistenFn> =>
    onSignal('recording-cancel-confirmation-requested', handler),
  onRecordingHistoryWriteFailed: (handler: (payload: unknown) => void): Promise<UnlistenFn> =>
    onPayload<unknown>('recording-history-write-failed', handler),
  onMaintenanceSummary: (handler: (payload: unknown) => void): Promise<UnlistenFn> =>
    onPayload<unknown>('maintenance-summary', handler),
};

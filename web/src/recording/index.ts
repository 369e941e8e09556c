// What other views share of the recording controls: the capture overlay embeds
// the bar frame and words its start failures with the start map.
export { recordingRuntimeErrorMessage, recordingStartErrorKey, recordingStartErrorMessage } from './errorMessages';
export { activityOf, type Activity } from './phases';
export { RecordingControlBar, type ControlBarDrag, type RecordingControlBarProps } from './RecordingControlBar';

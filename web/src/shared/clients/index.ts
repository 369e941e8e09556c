export { appClient, hideWhileInvoking } from './appClient';
export { diagnosticsClient, type EditorPlaybackSample } from './diagnosticsClient';
export { historyClient } from './historyClient';
export {
  classifyPermissionError,
  permissionsClient,
  type PermissionErrorClass,
  type PermissionKind,
} from './permissionsClient';
export { recordingClient, type MarkerKind } from './recordingClient';
export { settingsClient } from './settingsClient';
export { windowClient } from './windowClient';

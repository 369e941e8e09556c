// @vitest-environment jsdom
import { installShellMock, type ShellMock } from '../../../tests/support/shellMock.mjs';
import { defaultRecordingSettings } from '../defaults';
import {
  appClient,
  classifyPermissionError,
  diagnosticsClient,
  historyClient,
  permissionsClient,
  recordingClient,
  settingsClient,
} from '.';

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
  shell.otherwise(() => null);
});

const origin = { schemaVersion: 1 as const, x: 10, y: 20, viewportWidth: 440, viewportHeight: 520 };
const request = { kind: 'region' as const, displayId: 'd1', rectPoints: { x: 0, y: 0, width: 10, height: 10 } };

// Each method sends one command whose argument object has exactly these keys, in
// this order; compared as JSON text so order and dropped keys both count.
describe('command methods', () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    ['settings get', () => settingsClient.get(), 'get_app_settings', '{}'],
    ['settings save', () => settingsClient.save({ theme: 'dark', language: 'en' }), 'save_app_settings', '{"settings":{"theme":"dark","language":"en"}}'],
    ['permission restart', () => appClient.requestPermissionRestart('text'), 'request_permission_restart', '{"workflow":"text"}'],
    ['restart', () => appClient.restartApp(), 'restart_app', '{}'],
    ['pending workflow', () => appClient.pendingWorkflow(), 'pending_workflow', '{}'],
    ['notice', () => appClient.takeCoordinatorNotice(), 'take_coordinator_notice', '{}'],
    ['shortcut status', () => appClient.shortcutStatus(), 'shortcut_status', '{}'],
    ['show coordinator', () => appClient.showCoordinator(), 'show_coordinator', '{}'],
    ['show history', () => appClient.showHistory(), 'show_history', '{}'],
    ['show settings', () => appClient.showSettings(), 'show_settings', '{}'],
    ['reveal app', () => appClient.revealCurrentApplication(), 'reveal_current_application', '{}'],
    ['drag app', () => appClient.startCurrentApplicationDrag(origin), 'start_current_application_drag', `{"origin":${JSON.stringify(origin)}}`],
    ['open screen settings', () => permissionsClient.openSettings('screen'), 'open_screen_recording_settings', '{}'],
    ['open speech settings', () => permissionsClient.openSettings('speech'), 'open_speech_recognition_settings', '{}'],
    ['input devices', () => recordingClient.inputDevices(), 'recording_input_devices', '{}'],
    ['sample audio', () => recordingClient.sampleSystemAudio('d1'), 'sample_recording_system_audio', '{"displayId":"d1"}'],
    ['available bytes', () => recordingClient.recordingAvailableBytes(), 'recording_available_bytes', '{}'],
    ['start', () => recordingClient.startRecording(request, defaultRecordingSettings), 'start_recording', `{"request":${JSON.stringify(request)},"settings":${JSON.stringify(defaultRecordingSettings)}}`],
    ['pause', () => recordingClient.pauseRecording('s'), 'pause_recording', '{"sessionId":"s"}'],
    ['resume', () => recordingClient.resumeRecording('s'), 'resume_recording', '{"sessionId":"s"}'],
    ['stop', () => recordingClient.stopRecording('s'), 'stop_recording', '{"sessionId":"s"}'],
    ['cancel', () => recordingClient.cancelRecording('s'), 'cancel_recording', '{"sessionId":"s"}'],
    ['status', () => recordingClient.recordingStatus(), 'recording_status', '{}'],
    ['mark without label', () => recordingClient.markRecording('s'), 'mark_recording', '{"sessionId":"s","kind":"normal"}'],
    ['mark with label', () => recordingClient.markRecording('s', 'chapter', 'Intro'), 'mark_recording', '{"sessionId":"s","kind":"chapter","label":"Intro"}'],
    ['markers', () => recordingClient.recordingMarkers('s'), 'recording_markers', '{"sessionId":"s"}'],
    ['remove marker', () => recordingClient.removeRecordingMarker('s', 'm'), 'remove_recording_marker', '{"sessionId":"s","markerId":"m"}'],
    ['maintenance report', () => recordingClient.maintenanceReport(), 'maintenance_report', '{}'],
    ['copy recording', () => recordingClient.copyRecordingFile('s'), 'copy_recording_file', '{"sessionId":"s"}'],
    ['share recording', () => recordingClient.shareRecordingFile('s'), 'share_recording_file', '{"sessionId":"s"}'],
    ['begin selection', () => recordingClient.beginRecording(), 'begin_recording', '{}'],
    ['rejected ranges', () => recordingClient.recordingRejectedRanges('s'), 'recording_rejected_ranges', '{"sessionId":"s"}'],
    ['retake', () => recordingClient.prepareRecordingRetake('s'), 'prepare_recording_retake', '{"sessionId":"s"}'],
    ['undo retake', () => recordingClient.undoRecordingRetake('s', 'r'), 'undo_recording_retake', '{"sessionId":"s","rangeId":"r"}'],
    ['save', () => recordingClient.saveRecording('s', '/tmp/a.mp4'), 'save_recording', '{"sessionId":"s","destination":"/tmp/a.mp4"}'],
    ['export folder', () => recordingClient.exportCaptureFolder('s', '/tmp'), 'export_capture_folder', '{"sessionId":"s","parentDirectory":"/tmp"}'],
    ['discard', () => recordingClient.discardRecording('s'), 'discard_recording', '{"sessionId":"s"}'],
    ['recoverable', () => recordingClient.listRecoverableRecordings(), 'list_recoverable_recordings', '{}'],
    ['recover', () => recordingClient.recoverRecording('s', '/tmp/r.mp4'), 'recover_recording', '{"sessionId":"s","destination":"/tmp/r.mp4"}'],
    ['discard recoverable', () => recordingClient.discardRecoverableRecording('s'), 'discard_recoverable_recording', '{"sessionId":"s"}'],
    ['ensure history', () => recordingClient.ensureRecordingHistory('s'), 'ensure_recording_history', '{"sessionId":"s"}'],
    ['hide controls', () => recordingClient.hideRecordingControls(), 'hide_recording_controls', '{}'],
    ['cancel request', () => recordingClient.takeCancelRecordingRequest(), 'take_recording_cancel_request', '{}'],
    ['recovery center', () => recordingClient.showRecoveryCenter(), 'show_recovery_center', '{}'],
    ['default name', () => recordingClient.defaultRecordingName(), 'default_recording_name', '{}'],
    ['query', () => historyClient.query({ search: null, kind: null, favoritesOnly: false, createdFromMs: null, createdBeforeMs: null, after: null, limit: 5 }), 'query_history', '{"query":{"search":null,"kind":null,"favoritesOnly":false,"createdFromMs":null,"createdBeforeMs":null,"after":null,"limit":5}}'],
    ['item', () => historyClient.get('h'), 'history_item', '{"id":"h"}'],
    ['thumbnail', () => historyClient.ensureThumbnail('h'), 'ensure_history_thumbnail', '{"id":"h"}'],
    ['rename', () => historyClient.rename('h', 'T'), 'rename_history_item', '{"id":"h","title":"T"}'],
    ['favorite', () => historyClient.setFavorite('h', true), 'favorite_history_item', '{"id":"h","favorite":true}'],
    ['copy', () => historyClient.copy('h'), 'copy_history_item', '{"id":"h"}'],
    ['open', () => historyClient.open('h'), 'open_history_item', '{"id":"h"}'],
    ['reveal', () => historyClient.reveal('h'), 'reveal_history_item', '{"id":"h"}'],
    ['reedit', () => historyClient.reedit('h'), 'reedit_history_item', '{"id":"h"}'],
    ['drag', () => historyClient.drag('h', origin), 'drag_history_item', `{"id":"h","origin":${JSON.stringify(origin)}}`],
    ['drag many', () => historyClient.dragMany(['a', 'b'], origin), 'drag_history_items', `{"ids":["a","b"],"origin":${JSON.stringify(origin)}}`],
    ['quick look', () => historyClient.quickLook('h'), 'quick_look_history_item', '{"id":"h"}'],
    ['metadata', () => historyClient.finderMetadata('h'), 'history_finder_metadata', '{"id":"h"}'],
    ['update metadata', () => historyClient.updateFinderMetadata('h', { schemaVersion: 1, tags: [], comment: '' }), 'update_history_finder_metadata', '{"id":"h","metadata":{"schemaVersion":1,"tags":[],"comment":""}}'],
    ['prepare edit', () => historyClient.prepareScreenshotEdit('h'), 'prepare_history_screenshot_edit', '{"id":"h"}'],
    ['delete', () => historyClient.delete('h', false), 'delete_history_item', '{"id":"h","deleteFile":false}'],
    ['delete many', () => historyClient.deleteMany([{ id: 'h', deleteFile: true }]), 'delete_history_items', '{"requests":[{"id":"h","deleteFile":true}]}'],
    ['summary', () => diagnosticsClient.summary(), 'diagnostic_summary', '{}'],
    ['screenshot metric', () => diagnosticsClient.recordScreenshotToEditor(12), 'record_screenshot_to_editor', '{"durationMs":12}'],
    ['playback metric', () => diagnosticsClient.recordEditorPlayback({ droppedFrames: 1, durationMs: 2, presentedFrames: 3 }), 'record_editor_playback', '{"durationMs":2,"presentedFrames":3,"droppedFrames":1}'],
    ['export diagnostics', () => diagnosticsClient.export('/tmp/d.json'), 'export_diagnostics', '{"destination":"/tmp/d.json"}'],
  ])('%s', async (_name, call, command, args) => {
    await call();
    expect(shell.calls.map((c) => [c.name, JSON.stringify(c.args)])).toEqual([[command, args]]);
  });

  it('passes results through and rejects with what the shell delivered', async () => {
    const settings = { theme: 'light', language: 'ja', extra: { kept: true } };
    shell.answer('get_app_settings', settings);
    await expect(settingsClient.get()).resolves.toEqual(settings);
    shell.reject('show_history', 'unknown command show_history');
    await expect(appClient.showHistory()).rejects.toBe('unknown command show_history');
  });
});

describe('permissions', () => {
  it.each([
    ['screen', 'screen_capture_status', 'request_screen_permission'],
    ['accessibility', 'accessibility_status', 'request_accessibility_permission'],
    ['inputMonitoring', 'interaction_permission_status', 'request_interaction_permission'],
    ['microphone', 'microphone_status', 'request_microphone_permission'],
    ['camera', 'camera_status', 'request_camera_permission'],
    ['speech', 'speech_permission_status', 'request_speech_permission'],
  ] as const)('%s asks %s and %s', async (kind, statusCommand, requestCommand) => {
    shell.otherwise(() => 'notDetermined');
    await expect(permissionsClient.status(kind)).resolves.toBe('notDetermined');
    await expect(permissionsClient.request(kind)).resolves.toBe('notDetermined');
    expect(shell.calls.map((c) => c.name)).toEqual([statusCommand, requestCommand]);
  });

  it.each(['authorized', null, 3])('refuses the answer %j', async (answer) => {
    shell.answer('camera_status', answer);
    await expect(recordingClient.cameraStatus()).rejects.toThrow('Permission service returned an invalid state.');
  });

  it.each<[unknown, string]>([
    [{ code: 'permissionRestartRequired', message: 'm', recoverable: true }, 'restartRequired'],
    [{ code: 'permissionDenied', message: 'm', recoverable: true }, 'openSettings'],
    [{ code: 'microphoneDenied', message: 'm', recoverable: true }, 'openSettings'],
    [{ code: 'cameraDenied', message: 'm', recoverable: true }, 'openSettings'],
    [{ code: 'permissionBusy', message: 'm', recoverable: true }, 'failed'],
    [{ code: 'cameraDenied', message: 'm' }, 'failed'],
    [new Error('cameraDenied'), 'failed'],
    ['permissionDenied', 'failed'],
  ])('classifies %j as %s', (error, kind) => {
    expect(classifyPermissionError(error)).toEqual({ kind });
  });

  it('hears the window gaining focus', async () => {
    const handler = vi.fn();
    await permissionsClient.onWindowFocus(handler);
    shell.emit('window-focus-changed', { focused: true });
    expect(handler).toHaveBeenCalledWith();
  });
});

describe('hideWhileInvoking', () => {
  it('hides the window, then starts the capture', async () => {
    await appClient.beginCapture();
    expect(shell.calls.map((c) => c.name)).toEqual(['plugin:window|hide', 'begin_capture']);
  });

  it('shows and focuses the window again when the command fails', async () => {
    const error = { code: 'captureUnavailable', message: 'Another screen capture is already in progress.', recoverable: true };
    shell.reject('begin_recording', error);
    shell.reject('plugin:window|show', 'cannot show');
    await expect(appClient.beginRecording()).rejects.toBe(error);
    expect(shell.calls.map((c) => c.name)).toEqual([
      'plugin:window|hide',
      'begin_recording',
      'plugin:window|show',
      'plugin:window|set_focus',
    ]);
  });

  it('sends nothing when the window cannot be hidden', async () => {
    shell.reject('plugin:window|hide', 'hide failed');
    await expect(appClient.beginCapture()).rejects.toBe('hide failed');
    expect(shell.calls.map((c) => c.name)).toEqual(['plugin:window|hide']);
  });
});

describe('events', () => {
  it('passes only the two known settings sections', async () => {
    const handler = vi.fn();
    await settingsClient.onSectionRequested(handler);
    for (const payload of ['appearance', 'shortcuts', null, 'diagnostics']) shell.emit('settings-section-requested', payload);
    expect(handler.mock.calls).toEqual([['shortcuts'], ['diagnostics']]);
  });

  it('hands payload-free handlers no value and state handlers the snapshot', async () => {
    const updated = vi.fn();
    const state = vi.fn();
    const stopUpdated = await historyClient.onUpdated(updated);
    await recordingClient.onRecordingState(state);
    shell.emit('history-updated', { ignored: true });
    shell.emit('recording-state-changed', { phase: 'recording' });
    stopUpdated();
    shell.emit('history-updated');
    expect(updated.mock.calls).toEqual([[]]);
    expect(state.mock.calls).toEqual([[{ phase: 'recording' }]]);
  });

  it.each<[string, (handler: (payload: unknown) => void) => Promise<unknown>]>([
    ['recording-history-write-failed', (handler) => recordingClient.onRecordingHistoryWriteFailed(handler)],
    ['maintenance-summary', (handler) => recordingClient.onMaintenanceSummary(handler)],
  ])('passes the %s payload on', async (event, subscribe) => {
    const handler = vi.fn();
    await subscribe(handler);
    shell.emit(event, { sessionId: 's' });
    expect(handler.mock.calls).toEqual([[{ sessionId: 's' }]]);
  });
});

describe('file dialogs', () => {
  afterEach(() => document.documentElement.removeAttribute('lang'));

  it('asks for one folder, opening in the current one, and refuses a list', async () => {
    shell.answer('plugin:dialog|open', '/home/me/Pictures');
    await expect(settingsClient.chooseSaveDirectory(null)).resolves.toBe('/home/me/Pictures');
    await settingsClient.chooseSaveDirectory('/home/me/Pictures');
    expect(shell.invocations('plugin:dialog|open').map((c) => c.args)).toEqual([
      { title: 'Choose default save directory', directory: true, multiple: false },
      { title: 'Choose default save directory', directory: true, multiple: false, defaultPath: '/home/me/Pictures' },
    ]);
    shell.answer('plugin:dialog|open', ['/a', '/b']);
    await expect(settingsClient.chooseSaveDirectory(null)).rejects.toThrow('Choose one directory.');
    shell.answer('plugin:dialog|open', null);
    await expect(recordingClient.chooseCaptureExportDirectory()).resolves.toBeNull();
  });

  it('titles save dialogs in the current language', async () => {
    const { ensureCatalog } = await import('../../i18n');
    await ensureCatalog('es');
    document.documentElement.setAttribute('lang', 'es');
    shell.answer('plugin:dialog|save', '/tmp/out.mp4');
    await expect(recordingClient.chooseSaveDestination('/tmp/Recording.mp4')).resolves.toBe('/tmp/out.mp4');
    await diagnosticsClient.chooseExportDestination('/tmp/d.json');
    expect(shell.invocations('plugin:dialog|save').map((c) => c.args)).toEqual([
      { title: 'Guardar grabación', defaultPath: '/tmp/Recording.mp4', filters: [{ name: 'Vídeo MPEG-4', extensions: ['mp4'] }] },
      { title: 'Exportar diagnósticos', defaultPath: '/tmp/d.json', filters: [{ name: 'Datos JSON', extensions: ['json'] }] },
    ]);
  });
});

it('turns paths into local-file URLs', () => {
  expect(historyClient.assetUrl('/data/a.png')).toBe('asset://localhost/%2Fdata%2Fa.png');
  expect(recordingClient.videoSource('/data/r.mp4')).toBe('asset://localhost/%2Fdata%2Fr.mp4');
});

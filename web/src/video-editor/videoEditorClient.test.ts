// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installMockBridge, type MockBridge } from '../shared/bridge.mock';
import { project, SESSION_ID } from './testProject';
import { videoEditorClient as client } from './videoEditorClient';

let bridge: MockBridge;
beforeEach(() => {
  bridge = installMockBridge({ label: 'history-editor-1' });
});
afterEach(() => bridge.uninstall());

const p = project();
const s = SESSION_ID;
const op = 'op-1';

// Each operation sends one command with exactly these arguments, in this order.
describe('the editor client', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['load', () => client.loadProject(s), 'load_video_project', { sessionId: s }],
    ['save', () => client.saveProject(s, p), 'save_video_project', { sessionId: s, project: p }],
    ['waveform', () => client.loadWaveform(s, 1024), 'load_video_audio_waveform', { sessionId: s, sampleCount: 1024 }],
    ['events', () => client.loadInteractionEvents!(s), 'load_video_interaction_events', { sessionId: s }],
    ['auto focus', () => client.generateAutoFocus(s, p, 2.5, true), 'generate_video_auto_focus', { sessionId: s, project: p, scale: 2.5, followCursor: true }],
    ['export', () => client.exportProject(s, p, '/out/a.mp4', null), 'export_video_project', { sessionId: s, operationId: null, project: p, destination: '/out/a.mp4' }],
    ['GIF', () => client.exportGifProject!(s, p, '/out/a.gif', op), 'export_video_project_gif', { sessionId: s, operationId: op, project: p, destination: '/out/a.gif' }],
    ['cancel export', () => client.cancelExport(s, op), 'cancel_video_versions', { sessionId: s, operationId: op }],
    ['cancel versions', () => client.cancelVersionExport(s, op), 'cancel_video_versions', { sessionId: s, operationId: op }],
    ['captions', () => client.generateCaptions(s, op, p, 'zh-CN', 'microphone'), 'generate_video_captions', { sessionId: s, operationId: op, project: p, language: 'zh-CN', role: 'microphone' }],
    ['cancel captions', () => client.cancelCaptions(s, op), 'cancel_video_captions', { sessionId: s, operationId: op }],
    ['SRT', () => client.exportCaptions(s, p, '/out/c.srt'), 'export_video_captions', { sessionId: s, project: p, destination: '/out/c.srt' }],
    ['narration', () => client.prepareNarration(s, op, p), 'prepare_video_narration', { sessionId: s, operationId: op, project: p }],
    ['cancel narration', () => client.cancelNarration(s, op), 'cancel_video_narration', { sessionId: s, operationId: op }],
    ['export name', () => client.defaultExportName(), 'default_video_export_name', {}],
    ['GIF name', () => client.defaultGifExportName!(), 'default_gif_export_name', {}],
    ['video destination', () => client.chooseExportDestination('Edit.mp4'), 'plugin:dialog|save', { title: 'Export edited video', defaultPath: 'Edit.mp4', filters: [{ name: 'MPEG-4 video', extensions: ['mp4'] }] }],
    ['GIF destination', () => client.chooseGifExportDestination!('Edit.gif'), 'plugin:dialog|save', { title: 'Export edited GIF', defaultPath: 'Edit.gif', filters: [{ name: 'GIF image', extensions: ['gif'] }] }],
    ['versions destination', () => client.chooseVersionDestination(), 'plugin:dialog|save', { title: 'Export all versions', defaultPath: 'Velmora-versions' }],
    ['SRT destination', () => client.chooseCaptionDestination(), 'plugin:dialog|save', { title: 'Export SRT', defaultPath: 'Captions.srt', filters: [{ name: 'SRT', extensions: ['srt'] }] }],
  ])('%s', async (_case, call, command, args) => {
    bridge.handle(command, () => null);
    await call();
    expect(bridge.calls.map((c) => [c.cmd, JSON.stringify(c.args)])).toEqual([[command, JSON.stringify(args)]]);
  });

  it('delivers version progress in order and answers with the outcome', async () => {
    bridge.handle('export_video_versions', (args, context) => {
      context.send(args.onProgress, { completed: 1, total: 2 });
      context.send(args.onProgress, { completed: 2, total: 2 });
      return 'complete';
    });
    const seen: unknown[] = [];
    await expect(client.exportVersions(s, op, p, '/out/v', (m) => seen.push(m))).resolves.toBe('complete');
    expect(seen).toEqual([{ completed: 1, total: 2 }, { completed: 2, total: 2 }]);
  });

  it('rejects with the command error as sent', async () => {
    const error = { code: 'editProjectInvalid', message: 'x', recoverable: true };
    bridge.handle('save_video_project', () => Promise.reject(error));
    await expect(client.saveProject(s, p)).rejects.toEqual(error);
  });

  it('plays recordings from the shell media server, asset:// only without one', () => {
    expect(client.videoSource('/data/a b.mp4')).toBe('asset://localhost/%2Fdata%2Fa%20b.mp4');
    bridge.uninstall();
    bridge = installMockBridge({ label: 'history-editor-1', mediaBase: 'http://127.0.0.1:40123/abc/' });
    expect(client.videoSource('/data/a b.mp4')).toBe('http://127.0.0.1:40123/abc/%2Fdata%2Fa%20b.mp4');
  });
});

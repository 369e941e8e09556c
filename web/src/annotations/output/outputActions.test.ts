// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installMockBridge, type MockBridge, type MockHandler } from '../../shared/bridge.mock';
import { translate } from '../../i18n';
import { OutputActions, type OutputActionDeps, type OutputState } from './outputActions';
import { outputClient, type OutputClient } from './outputClient';
import { PngColorDescriptionError, PNG_COLOR_MISMATCH } from './pngColor';

const SESSION = '0f8fad5b-d9cb-469f-a165-70867728950e';
const PNG = Uint8Array.of(1, 2, 3);
const PROJECT = { projectJson: '{}', sourceBytes: null };

let bridge: MockBridge;
const ok: MockHandler = () => null;
const fail = (message: string): MockHandler => () => {
  throw { code: 'outputFailed', message, recoverable: true };
};

beforeEach(() => {
  bridge = installMockBridge({
    label: `capture-${SESSION}-1`,
    handlers: {
      copy_result: () => ({ historySaved: true }),
      save_result: () => ({ historySaved: true }),
      complete_copied_session: ok,
      retry_screenshot_history: ok,
      finish_session: ok,
      cancel_session: ok,
      close_capture_overlays: ok,
      pin_result: ok,
      default_output_name: () => 'velmora-1.png',
      'plugin:dialog|save': () => '/home/u/Pictures/shot.png',
    },
  });
});
afterEach(() => bridge.uninstall());

function actions(changes: Partial<OutputActionDeps> = {}) {
  const states: OutputState[] = [];
  let rendered = 0;
  const runner = new OutputActions({
    client: outputClient,
    sessionId: () => SESSION,
    render: async () => {
      rendered++;
      return PNG;
    },
    project: () => PROJECT,
    exportFormat: () => 'png',
    translate: (key) => translate('en', key),
    onChange: (s) => states.push(s),
    ...changes,
  });
  return { runner, states, renders: () => rendered };
}
const commands = () => bridge.calls.map((c) => c.cmd);

describe('output actions', () => {
  it.each<[string, (r: OutputActions) => Promise<void>, string[], string]>([
    ['complete', (r) => r.complete(), ['complete_copied_session', 'close_capture_overlays'], 'annotation.output.finished'],
    ['copy', (r) => r.copy(), ['copy_result', 'finish_session', 'close_capture_overlays'], 'annotation.output.copied'],
    ['export', (r) => r.export(), ['default_output_name', 'plugin:dialog|save', 'save_result', 'finish_session', 'close_capture_overlays'], 'annotation.output.saved'],
    ['pin', (r) => r.pin(), ['pin_result', 'finish_session', 'close_capture_overlays'], 'annotation.output.pinned'],
    ['smaller copy', (r) => r.copySmaller(PNG), ['copy_result', 'finish_session', 'close_capture_overlays'], 'annotation.output.copied'],
  ])('%s sends its commands in order and closes', async (_name, act, expected, status) => {
    const { runner } = actions();
    await act(runner);
    expect(commands()).toEqual(expected);
    expect(runner.state).toMatchObject({ closed: true, status, error: null, busy: false });
  });

  it('sends the bytes as Base64 with the project', async () => {
    await actions().runner.copy();
    expect(bridge.calls[0]!.args).toEqual({ sessionId: SESSION, pngBytes: 'AQID', project: PROJECT });
  });

  it('holds a delivered copy whose history failed until Retry history succeeds', async () => {
    bridge.handle('copy_result', () => ({ historySaved: false }));
    const { runner } = actions();
    await runner.copy();
    expect(runner.state).toMatchObject({ busy: true, closed: false, error: translate('en', 'annotation.historyPending'), pending: { phase: 'none' } });
    await runner.copy();
    await runner.export();
    expect(commands()).toEqual(['copy_result']);
    await runner.retry();
    expect(commands()).toEqual(['copy_result', 'retry_screenshot_history', 'finish_session', 'close_capture_overlays']);
    expect(runner.state).toMatchObject({ closed: true, status: 'annotation.output.copied', pending: null });
  });

  it('retries only the closing steps that remain', async () => {
    let closes = 0;
    bridge.handle('close_capture_overlays', () => {
      if (closes++ === 0) throw { code: 'internal', message: 'The screenshot editor could not be closed.', recoverable: true };
    });
    const { runner } = actions();
    await runner.copy();
    expect(runner.state).toMatchObject({ error: translate('en', 'annotation.closePending'), pending: { phase: 'finished' } });
    await runner.retry();
    expect(commands()).toEqual(['copy_result', 'finish_session', 'close_capture_overlays', 'close_capture_overlays']);
    expect(runner.state.closed).toBe(true);
  });

  it('reports a failed archive as an error when the client cannot retry', async () => {
    const client: OutputClient = { ...outputClient, copy: async () => ({ historySaved: false }) };
    delete client.retryHistory;
    const { runner } = actions({ client });
    await runner.copy();
    expect(runner.state).toMatchObject({ busy: false, pending: null, error: translate('en', 'annotation.historyPending') });
  });

  it('cancels from the pending state, ignoring a failed session cancel', async () => {
    bridge.handle('copy_result', () => ({ historySaved: false }));
    bridge.handle('cancel_session', fail('gone'));
    const { runner } = actions();
    await runner.copy();
    await runner.cancel();
    expect(commands()).toEqual(['copy_result', 'cancel_session', 'close_capture_overlays']);
    expect(runner.state.closed).toBe(true);
  });

  it('keeps the editor open with the error when closing fails on cancel', async () => {
    bridge.handle('close_capture_overlays', fail('The screenshot editor could not be closed.'));
    const { runner } = actions();
    await runner.cancel();
    expect(runner.state).toMatchObject({ closed: false, busy: false, error: 'The screenshot editor could not be closed.' });
  });

  it('reuses the chosen place for the same format and asks again with Shift', async () => {
    bridge.handle('save_result', fail('The file could not be written.'));
    let format: 'png' | 'jpeg' = 'png';
    const { runner } = actions({ exportFormat: () => format });
    const dialogs = () => commands().filter((c) => c === 'plugin:dialog|save').length;
    await runner.export();
    await runner.export();
    expect(dialogs()).toBe(1);
    await runner.export(true);
    expect(dialogs()).toBe(2);
    format = 'jpeg';
    await runner.export();
    expect(dialogs()).toBe(3);
    expect(bridge.calls.filter((c) => c.cmd === 'save_result').map((c) => (c.args as { destination: string }).destination)).toEqual(Array(4).fill('/home/u/Pictures/shot.png'));
  });

  it('ends quietly when the save dialog is cancelled', async () => {
    bridge.handle('plugin:dialog|save', () => null);
    const { runner, renders } = actions();
    await runner.export();
    expect(commands()).toEqual(['default_output_name', 'plugin:dialog|save']);
    expect(renders()).toBe(0);
    expect(runner.state).toMatchObject({ busy: false, error: null, closed: false });
  });

  it('words a colour-metadata failure as the profile message and any other as its own', async () => {
    const { runner } = actions({
      render: async () => {
        throw new PngColorDescriptionError(PNG_COLOR_MISMATCH);
      },
    });
    await runner.copy();
    expect(runner.state.error).toBe(translate('en', 'annotation.outputColorDescriptionFailed'));
    bridge.handle('pin_result', fail('The pin could not be shown.'));
    const second = actions();
    await second.runner.pin();
    expect(second.runner.state).toMatchObject({ error: 'The pin could not be shown.', busy: false, closed: false });
  });

  it('continues a failed pin with the stage that failed', async () => {
    let finishes = 0;
    bridge.handle('finish_session', () => {
      if (finishes++ === 0) throw { code: 'internal', message: 'x', recoverable: true };
    });
    const { runner, renders } = actions();
    await runner.pin();
    await runner.pin();
    expect(commands()).toEqual(['pin_result', 'finish_session', 'finish_session', 'close_capture_overlays']);
    expect(renders()).toBe(1);
  });

  it('refuses a second action while one runs', async () => {
    let release!: () => void;
    bridge.handle('complete_copied_session', () => new Promise<void>((r) => (release = r)));
    const { runner } = actions();
    const first = runner.complete();
    await Promise.resolve();
    await runner.copy();
    await new Promise((r) => setTimeout(r, 0));
    release();
    await first;
    expect(commands()).toEqual(['complete_copied_session', 'close_capture_overlays']);
  });
});

import { afterEach, describe, expect, it } from 'vitest';

import { Channel, convertFileSrc, convertMediaSrc, getCurrentWindow, invoke, listen, once, saveDialog } from './bridge';
import { installMockBridge, type MockBridge } from './bridge.mock';

let bridge: MockBridge | null = null;

function install(...args: Parameters<typeof installMockBridge>): MockBridge {
  bridge = installMockBridge(...args);
  return bridge;
}

afterEach(() => {
  bridge?.uninstall();
  bridge = null;
});

describe('convertFileSrc', () => {
  it.each([
    ['/home/u/.cache/com.velmora.desktop/a.png', 'asset://localhost/%2Fhome%2Fu%2F.cache%2Fcom.velmora.desktop%2Fa.png'],
    ["/tmp/keep-_.!~*'()", "asset://localhost/%2Ftmp%2Fkeep-_.!~*'()"],
    ['/tmp/a b#c?d%e&f+g', 'asset://localhost/%2Ftmp%2Fa%20b%23c%3Fd%25e%26f%2Bg'],
    ['/tmp/été', 'asset://localhost/%2Ftmp%2F%C3%A9t%C3%A9'],
  ])('%s', (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
  });
});

describe('convertMediaSrc', () => {
  const base = 'http://127.0.0.1:40123/0f1e2d3c/';
  it.each([
    ['/home/u/.local/share/com.velmora.desktop/r.mp4', `${base}%2Fhome%2Fu%2F.local%2Fshare%2Fcom.velmora.desktop%2Fr.mp4`],
    ['/tmp/a b#c?d%e&f+g.mp4', `${base}%2Ftmp%2Fa%20b%23c%3Fd%25e%26f%2Bg.mp4`],
  ])('serves %s from the media server', (path, url) => {
    install({ mediaBase: base });
    expect(convertMediaSrc(path)).toBe(url);
  });

  it('falls back to asset:// without a media server', () => {
    install();
    expect(convertMediaSrc('/tmp/r.mp4')).toBe('asset://localhost/%2Ftmp%2Fr.mp4');
    bridge?.uninstall();
    bridge = null;
    expect(convertMediaSrc('/tmp/r.mp4')).toBe('asset://localhost/%2Ftmp%2Fr.mp4');
  });
});

describe('invoke', () => {
  it('passes values through and rejects with the raw error value', async () => {
    const commandError = { code: 'outputFailed', message: 'It failed.', recoverable: false };
    install({
      handlers: {
        echo: (args) => args,
        failing: () => Promise.reject(commandError),
      },
    });
    await expect(invoke('echo', { a: 1, skipped: undefined })).resolves.toEqual({ a: 1 });
    await expect(invoke('failing')).rejects.toEqual(commandError);
    await expect(invoke('no_such_cmd')).rejects.toBe('Command no_such_cmd not found');
  });

  it('rejects with a plain string outside the shell', async () => {
    await expect(invoke('anything')).rejects.toBe('The Velmora shell is not available in this page.');
  });
});

describe('Channel', () => {
  it('delivers messages in order before the answer', async () => {
    install({
      handlers: {
        progress: (args, context) => {
          for (let step = 0; step < 4; step += 1) context.send(args.onProgress, { step });
          return 'finished';
        },
      },
    });
    const seen: unknown[] = [];
    const channel = new Channel<{ step: number }>((message) => seen.push(message.step));
    const answer = await invoke<string>('progress', { onProgress: channel });
    expect(seen).toEqual([0, 1, 2, 3]);
    expect(answer).toBe('finished');
  });
});

describe('listen', () => {
  it('stops delivering after unlisten, and once fires a single time', async () => {
    const mock = install();
    const got: number[] = [];
    const onceGot: number[] = [];
    const stop = await listen<number>('test-event', (event) => got.push(event.payload));
    await once<number>('test-event', (event) => onceGot.push(event.payload));
    mock.emit('test-event', 1);
    stop();
    mock.emit('test-event', 2);
    await Promise.resolve();
    expect(got).toEqual([1]);
    expect(onceGot).toEqual([1]);
    expect(mock.listening()).toEqual([]);
  });
});

describe('current window', () => {
  it('names its label and sends the shell operations for itself', async () => {
    const mock = install({ label: 'settings', handlers: { 'plugin:window|hide': () => null, 'plugin:dialog|save': () => '/tmp/x.mp4' } });
    const current = getCurrentWindow();
    expect(current.label).toBe('settings');
    await current.hide();
    await expect(saveDialog({ title: 'Save recording', filters: [{ name: 'MPEG-4 video', extensions: ['mp4'] }] }))
      .resolves.toBe('/tmp/x.mp4');
    expect(mock.calls).toEqual([
      { cmd: 'plugin:window|hide', args: {} },
      { cmd: 'plugin:dialog|save', args: { title: 'Save recording', filters: [{ name: 'MPEG-4 video', extensions: ['mp4'] }] } },
    ]);
  });
});

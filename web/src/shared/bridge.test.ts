import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';
import { Channel, convertFileSrc, currentWindowLabel, invoke, listen, once } from './bridge';

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
});

describe('invoke', () => {
  it('sends the name and the arguments, dropping undefined members', async () => {
    shell.answer('sum', 3);
    await expect(invoke('sum', { a: 1, skipped: undefined, b: 2 })).resolves.toBe(3);
    expect(shell.calls.map((call) => [call.name, JSON.stringify(call.args)])).toEqual([['sum', '{"a":1,"b":2}']]);
  });

  it.each([
    ['a command error', { code: 'internal', message: 'Nope.', recoverable: true }],
    ['a plain string', 'unknown command'],
  ])('rejects with %s exactly as the shell delivered it', async (_name, value) => {
    shell.reject('broken', value);
    await expect(invoke('broken')).rejects.toBe(value);
  });

  it('rejects when there is no shell', async () => {
    delete window.webkit;
    await expect(invoke('anything')).rejects.toBe('The desktop shell is not available.');
  });
});

describe('channels and events', () => {
  it('delivers channel messages until the channel is closed', async () => {
    const received: unknown[] = [];
    const channel = new Channel<number>((message) => received.push(message));
    shell.handle('stream', (args) => {
      const id = (args.progress as { __velmoraChannel: number }).__velmoraChannel;
      window.__VELMORA_IPC__?.deliver(id, 1);
      window.__VELMORA_IPC__?.deliver(id, 2);
      return 'done';
    });
    await expect(invoke('stream', { progress: channel })).resolves.toBe('done');
    channel.close();
    window.__VELMORA_IPC__?.deliver(channel.id, 3);
    expect(received).toEqual([1, 2]);
  });

  it('subscribes, delivers payloads and unsubscribes', async () => {
    const payloads: unknown[] = [];
    const stop = await listen('history-updated', (event) => payloads.push(event.payload));
    shell.emit('history-updated', { n: 1 });
    stop();
    shell.emit('history-updated', { n: 2 });
    expect(payloads).toEqual([{ n: 1 }]);
    await vi.waitFor(() => expect(shell.listenerCount('history-updated')).toBe(0));
  });

  it('rejects a refused subscription', async () => {
    shell.refuseListen('settings-updated', 'event subscriptions are not allowed');
    await expect(listen('settings-updated', () => {})).rejects.toBe('event subscriptions are not allowed');
  });

  it('once stops after the first event', async () => {
    const payloads: unknown[] = [];
    await once('tick', (event) => payloads.push(event.payload));
    shell.emit('tick', 1);
    shell.emit('tick', 2);
    expect(payloads).toEqual([1]);
    await vi.waitFor(() => expect(shell.listenerCount('tick')).toBe(0));
  });
});

describe('window facts', () => {
  it('reads the label and builds local-file URLs', () => {
    expect(currentWindowLabel()).toBe('');
    window.__VELMORA_WINDOW_LABEL__ = 'settings';
    expect(currentWindowLabel()).toBe('settings');
    delete window.__VELMORA_WINDOW_LABEL__;
    expect(convertFileSrc('/home/a b/#1.png')).toBe('asset://localhost/home/a%20b/%231.png');
  });
});

import { render } from '@testing-library/react';
import { installShellMock, type ShellMock } from '../../../tests/support/shellMock.mjs';
import { SettingsReadyContext } from './settingsReady';
import { useWindowReady } from './useWindowReady';

const TOKEN = '0f8fad5b-d9cb-469f-a165-70867728950e';

function Probe({
  ready,
  settingsReady = true,
  waitForImages = false,
}: {
  ready: boolean;
  settingsReady?: boolean;
  waitForImages?: boolean;
}) {
  function Inner() {
    useWindowReady(ready, waitForImages);
    return null;
  }
  return (
    <SettingsReadyContext.Provider value={settingsReady}>
      <Inner />
    </SettingsReadyContext.Provider>
  );
}

let shell: ShellMock;
const readyCalls = () => shell.invocations('interactive_window_ready').length;

beforeEach(() => {
  vi.useFakeTimers();
  shell = installShellMock(window);
  window.__VELMORA_WINDOW_BOOTSTRAP__ = { schemaVersion: 1, token: TOKEN, theme: 'dark', language: 'en' };
  document.documentElement.setAttribute('data-theme', 'dark');
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__VELMORA_WINDOW_BOOTSTRAP__;
  document.documentElement.removeAttribute('data-theme');
});

describe('useWindowReady', () => {
  it('reports once the view and the settings are ready, with the token and the palette', async () => {
    shell.answer('interactive_window_ready', null);
    const { rerender } = render(<Probe ready={false} />);
    rerender(<Probe ready settingsReady={false} />);
    expect(readyCalls()).toBe(0);
    rerender(<Probe ready />);
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.invocations('interactive_window_ready').map((c) => c.args)).toEqual([{ token: TOKEN, dark: true }]);
  });

  it('tries exactly three times, 100 ms apart, when the report keeps failing', async () => {
    shell.reject('interactive_window_ready', 'windowReadyInvalid');
    render(<Probe ready />);
    await vi.advanceTimersByTimeAsync(0);
    expect(readyCalls()).toBe(1);
    await vi.advanceTimersByTimeAsync(99);
    expect(readyCalls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(readyCalls()).toBe(2);
    await vi.advanceTimersByTimeAsync(100);
    expect(readyCalls()).toBe(3);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(readyCalls()).toBe(3);
  });

  it('stops the series when the view goes away between attempts', async () => {
    shell.reject('interactive_window_ready', 'windowReadyInvalid');
    const { unmount } = render(<Probe ready />);
    await vi.advanceTimersByTimeAsync(50);
    unmount();
    await vi.advanceTimersByTimeAsync(1000);
    expect(readyCalls()).toBe(1);
  });

  it('reports again when the condition turns false and true again', async () => {
    shell.answer('interactive_window_ready', null);
    const { rerender } = render(<Probe ready />);
    rerender(<Probe ready={false} />);
    rerender(<Probe ready />);
    await vi.advanceTimersByTimeAsync(0);
    expect(readyCalls()).toBe(2);
  });

  it('waits until every image has decoded, failed decodes included', async () => {
    shell.answer('interactive_window_ready', null);
    const decodes: { resolve: () => void; reject: (error: unknown) => void }[] = [];
    // jsdom decodes nothing; stand in for the engine's decode().
    Object.defineProperty(HTMLImageElement.prototype, 'decode', {
      configurable: true,
      value: () => new Promise<void>((resolve, reject) => decodes.push({ resolve, reject })),
    });
    document.body.insertAdjacentHTML('beforeend', '<img src="a.png"><img src="b.png">');
    render(<Probe ready waitForImages />);
    await vi.advanceTimersByTimeAsync(1000);
    expect(decodes).toHaveLength(2);
    decodes[0]!.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(readyCalls()).toBe(0);
    decodes[1]!.reject(new Error('EncodingError'));
    await vi.advanceTimersByTimeAsync(0);
    expect(readyCalls()).toBe(1);
    document.querySelectorAll('img').forEach((image) => image.remove());
    delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
  });

  it.each<[string, unknown]>([
    ['no bootstrap', undefined],
    ['a bootstrap of schema version 2', { schemaVersion: 2, token: TOKEN, theme: 'dark', language: 'en' }],
  ])('sends nothing with %s', async (_name, bootstrap) => {
    window.__VELMORA_WINDOW_BOOTSTRAP__ = bootstrap;
    render(<Probe ready />);
    await vi.advanceTimersByTimeAsync(1000);
    expect(readyCalls()).toBe(0);
  });
});

// @vitest-environment jsdom
import { installShellMock } from '../../tests/support/shellMock.mjs';
import { windowController } from './windowController';

describe('windowController', () => {
  it.each<[string, boolean, number]>([
    ['a handler that prevents keeps the window', true, 0],
    ['a handler that lets it go destroys the window', false, 1],
  ])('%s', async (_, prevent, destroys) => {
    const shell = installShellMock(window);
    const stop = await windowController.onCloseRequested(async (request) => {
      await Promise.resolve();
      if (prevent) request.preventDefault();
    });
    expect(shell.listenerCount('window-close-requested')).toBe(1);
    shell.emit('window-close-requested');
    await vi.waitFor(() => expect(shell.calls.filter((c) => c.name.startsWith('plugin:window|'))).toHaveLength(destroys));
    // Let any late destroy show up before checking that none came.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shell.invocations('plugin:window|destroy')).toHaveLength(destroys);
    stop();
    expect(shell.listenerCount('window-close-requested')).toBe(0);
  });
});

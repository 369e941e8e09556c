import { render, screen } from '@testing-library/react';
import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';

// The hand-over is under test here, not the overlay view: a light stand-in keeps
// each fresh module graph quick to load.
vi.mock('../capture/CaptureOverlayApp', () => ({
  default: () => <main data-view="capture" />,
}));

// The hand-over promise lives once per page, so each case loads fresh modules.
async function freshHost() {
  vi.resetModules();
  const { RouteHost } = await import('./RouteHost');
  return RouteHost;
}

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
  window.history.replaceState(null, '', '/index.html?view=capture&prewarm=1');
});

const names = () => shell.calls.map((call) => call.name);

describe('prewarmed capture window', () => {
  it('takes over the route it is given, replacing the history entry', async () => {
    const route = 'index.html?view=capture&displayId=42&captureSession=c1&workflow=recording';
    shell.answer('capture_warm_ready', route);
    shell.answer('capture_warm_bound', null);
    const RouteHost = await freshHost();
    const entries = window.history.length;
    render(<RouteHost />);

    // A fresh module graph can take seconds to load on a busy machine.
    const view = await screen.findByRole('main', {}, { timeout: 15_000 });
    expect(view.getAttribute('data-view')).toBe('capture');
    expect(names()).toEqual(['capture_warm_ready', 'capture_warm_bound']);
    expect(window.location.pathname + window.location.search).toBe(`/${route}`);
    expect(window.history.length).toBe(entries);
  });

  it('sends the hand-over once however often it is asked', async () => {
    shell.hold('capture_warm_ready');
    vi.resetModules();
    const { activateWarmCapture } = await import('./warmCapture');
    const first = activateWarmCapture();
    expect(activateWarmCapture()).toBe(first);
    await vi.waitFor(() => expect(names()).toEqual(['capture_warm_ready']));
  });

  it.each([
    ['too long', `index.html?view=capture&displayId=1&pad=${'x'.repeat(16_384)}`],
    ['another view', 'index.html?view=settings&displayId=1'],
    ['not text', 42],
  ])('stays blank and never binds for a route that is %s', async (_name, route) => {
    shell.answer('capture_warm_ready', route);
    vi.resetModules();
    const { activateWarmCapture } = await import('./warmCapture');
    await expect(activateWarmCapture()).rejects.toThrow('invalid-capture-route');
    expect(names()).toEqual(['capture_warm_ready']);
  });

  it('shows nothing while waiting or after a failed hand-over', async () => {
    shell.reject('capture_warm_ready', { code: 'captureUnavailable', message: 'The capture warm window is unavailable.', recoverable: true });
    const RouteHost = await freshHost();
    const { container } = render(<RouteHost />);
    await vi.waitFor(() => expect(names()).toEqual(['capture_warm_ready']));
    expect(container.textContent).toBe('');
    expect(window.location.search).toBe('?view=capture&prewarm=1');
  });
});

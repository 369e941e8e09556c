import { act, fireEvent, render, screen } from '@testing-library/react';
import { lazy, Suspense } from 'react';
import { installShellMock } from '../../tests/support/shellMock.mjs';
import { RouteErrorBoundary } from './RouteErrorBoundary';
import { RouteHost } from './RouteHost';
import { reloadPage } from './reloadPage';

vi.mock('./reloadPage', () => ({ reloadPage: vi.fn() }));

function visit(search: string) {
  window.history.replaceState(null, '', `/index.html${search}`);
}

beforeEach(() => {
  installShellMock(window);
});

describe('RouteHost', () => {
  it.each([
    ['?view=capture', 'The capture display is missing.'],
    ['?view=scroll-capture&sessionId=', 'The scrolling capture session is missing.'],
    ['?view=history-editor', 'The history item is missing.'],
    ['?view=pin', 'The pinned screenshot is missing.'],
  ])('%s shows the route error', (search, message) => {
    visit(search);
    render(<RouteHost />);
    const panel = screen.getByRole('alert');
    expect(panel.tagName).toBe('MAIN');
    expect(panel.className).toBe('route-error');
    expect(panel.textContent).toBe(message);
  });

  it.each([
    ['', 'coordinator', 'coordinator'],
    ['?view=settings', 'settings', 'settings-window settings-window--loading'],
    ['?view=history&quick=1', 'history', 'quick-history'],
  ])('%s shows the loading panel, then its view', async (search, view, viewClass) => {
    visit(search);
    render(<RouteHost />);
    const loading = screen.getByRole('status');
    expect(loading.className).toBe('route-loading');
    expect(loading.getAttribute('data-view')).toBe(view);
    expect(loading.getAttribute('aria-live')).toBe('polite');
    expect(loading.getAttribute('aria-atomic')).toBe('true');
    expect(loading.textContent).toBe('Loading…');
    // The first fetch of a view module can take a while under the test transform.
    const shown = await screen.findByRole('main', {}, { timeout: 19_000 });
    expect(shown.className).toBe(viewClass);
    if (viewClass === 'route-placeholder') expect(shown.getAttribute('data-view')).toBe(view);
  });
});

describe('RouteErrorBoundary', () => {
  it('replaces a view whose module cannot be fetched, and reloads once', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const Broken = lazy(() => Promise.reject(new Error('Failed to fetch dynamically imported module')));
    render(
      <RouteErrorBoundary>
        <Suspense fallback={null}>
          <Broken />
        </Suspense>
      </RouteErrorBoundary>,
    );
    const panel = await screen.findByRole('alert');
    expect(panel.className).toBe('route-error');
    expect(panel.querySelector('p')?.textContent).toBe('This window could not be loaded.');
    const button = screen.getByRole('button', { name: 'Reload window' });
    expect(button.className).toBe('vl-btn');

    act(() => fireEvent.click(button));
    act(() => fireEvent.click(button));
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(button.hasAttribute('disabled')).toBe(true);
    expect(button.getAttribute('aria-busy')).toBe('true');
  });
});

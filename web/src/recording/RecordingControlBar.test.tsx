import { fireEvent, render, screen } from '@testing-library/react';
import { RecordingControlBar, type ControlBarDrag } from './RecordingControlBar';

// The page behind the bar: its document-wide key handler.
const behind = vi.fn();
beforeEach(() => document.addEventListener('keydown', behind));
afterEach(() => {
  document.removeEventListener('keydown', behind);
  behind.mockClear();
});

function frame(embedded: boolean, drag?: ControlBarDrag, startWindowDrag = vi.fn(async () => {})) {
  render(
    <RecordingControlBar
      status="Recording"
      durationMs={65_000}
      activity="recording"
      busy
      embedded={embedded}
      drag={drag}
      startWindowDrag={startWindowDrag}
      actions={<button type="button">Stop</button>}
    >
      <p>extra</p>
    </RecordingControlBar>,
  );
  return { startWindowDrag };
}

const dragOf = (dragging = false): ControlBarDrag => ({ dragging, onPointerDown: vi.fn(), onKeyDown: vi.fn(), cancel: vi.fn() });

describe('RecordingControlBar', () => {
  it('is a busy main landmark in the control window, an aside when embedded', () => {
    frame(false);
    const main = screen.getByRole('main', { name: 'Recording controls' });
    expect([main.getAttribute('title'), main.getAttribute('aria-busy')]).toEqual(['Recording', 'true']);
    expect(main.querySelector('.recording-bar__time')?.textContent).toBe('01:05');
    expect(Array.from(main.children, (child) => child.className || child.tagName)).toEqual([
      'recording-bar__status',
      'recording-bar__actions',
      'P',
    ]);
    expect(screen.queryByRole('button', { name: 'Move controls · drag or use arrow keys' })).toBeNull();
  });

  it('starts the window drag from the frame but not from a button', () => {
    const { startWindowDrag } = frame(false);
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Stop' }), { button: 0 });
    expect(startWindowDrag).not.toHaveBeenCalled();
    fireEvent.pointerDown(screen.getByText('01:05'), { button: 0 });
    fireEvent.pointerDown(screen.getByText('01:05'), { button: 2 });
    expect(startWindowDrag).toHaveBeenCalledTimes(1);
  });

  it('embedded: the move button and the free area start the page drag, never the window drag', () => {
    const drag = dragOf();
    const { startWindowDrag } = frame(true, drag);
    expect(screen.getByRole('complementary', { name: 'Recording controls' })).toBeTruthy();
    const move = screen.getByRole('button', { name: 'Move controls · drag or use arrow keys' });
    fireEvent.pointerDown(move, { button: 0 });
    fireEvent.pointerDown(screen.getByText('extra'), { button: 0 });
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Stop' }), { button: 0 });
    fireEvent.keyDown(move, { key: 'ArrowLeft' });
    expect([(drag.onPointerDown as ReturnType<typeof vi.fn>).mock.calls.length, startWindowDrag.mock.calls.length]).toEqual([2, 0]);
    expect(drag.onKeyDown).toHaveBeenCalledTimes(1);
  });

  it.each<[string, boolean]>([
    ['Tab', true],
    ['Escape', true],
    ['s', true],
    ['S', true],
    ['ArrowLeft', false],
    ['Enter', false],
    ['c', false],
  ])('embedded: %s reaches the page behind: %s', (key, passes) => {
    frame(true, dragOf());
    fireEvent.keyDown(screen.getByRole('button', { name: 'Stop' }), { key });
    expect(behind.mock.calls.length).toBe(passes ? 1 : 0);
  });

  it('embedded: Escape ends a drag in progress and goes no further', () => {
    const drag = dragOf(true);
    frame(true, drag);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Stop' }), { key: 'Escape' });
    expect([(drag.cancel as ReturnType<typeof vi.fn>).mock.calls.length, behind.mock.calls.length]).toEqual([1, 0]);
  });

  it('lets every key through in the control window', () => {
    frame(false);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Stop' }), { key: 'ArrowLeft' });
    expect(behind).toHaveBeenCalledTimes(1);
  });
});

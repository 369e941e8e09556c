import { fireEvent, render, screen } from '@testing-library/react';
import { useRef } from 'react';
import { useModalFocusBoundary } from './useModalFocusBoundary';

function Panel({ onEscape }: { onEscape?: () => void }) {
  const panel = useRef<HTMLDivElement>(null);
  useModalFocusBoundary({ containerRef: panel, onEscape });
  return (
    <div ref={panel} tabIndex={-1} data-testid="panel">
      <input aria-label="field" />
      <button>Go</button>
      <button hidden>Hidden</button>
      <div aria-hidden="true">
        <button>Behind</button>
      </div>
      <button aria-disabled="true">Off</button>
    </div>
  );
}

describe('useModalFocusBoundary', () => {
  it('focuses the panel without an initial element, and Tab from it goes to the first, Shift-Tab to the last', () => {
    render(<Panel />);
    const panel = screen.getByTestId('panel');
    expect(document.activeElement).toBe(panel);
    fireEvent.keyDown(panel, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('textbox'));
    panel.focus();
    fireEvent.keyDown(panel, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Go' }));
  });

  it.each<[string, KeyboardEventInit, boolean]>([
    ['Control+C in a text field', { key: 'c', ctrlKey: true }, false],
    ['Backspace in a text field', { key: 'Backspace' }, false],
  ])('%s reaches the field (cancelled: %s)', (_, init, cancelled) => {
    render(<Panel />);
    expect(!fireEvent.keyDown(screen.getByRole('textbox'), init)).toBe(cancelled);
  });

  it('Escape calls onEscape once and is cancelled', () => {
    const onEscape = vi.fn();
    render(<Panel onEscape={onEscape} />);
    expect(fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' })).toBe(false);
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape', keyCode: 229 });
    expect(onEscape).toHaveBeenCalledTimes(1);
  });
});

import { fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';

function Host(props: Partial<ConfirmDialogProps> & { withField?: boolean }) {
  const [open, setOpen] = useState(true);
  const restore = useRef<HTMLButtonElement>(null);
  const { withField, ...rest } = props;
  return (
    <>
      <button ref={restore} onClick={() => setOpen(true)}>
        Opener
      </button>
      {open ? (
        <ConfirmDialog
          title="Discard recovery"
          message="Discard this recovery?"
          confirmLabel="Discard"
          restoreFocusRef={restore}
          onConfirm={() => {}}
          onCancel={() => setOpen(false)}
          {...rest}
        />
      ) : null}
      {withField ? <input aria-label="outside" /> : null}
    </>
  );
}

const button = (name: string) => screen.getByRole('button', { name });
const key = (target: Element, init: KeyboardEventInit) => fireEvent.keyDown(target, init);

describe('ConfirmDialog', () => {
  it('is a named, described modal with Cancel focused first', () => {
    render(<Host errorMessage="It failed." />);
    const dialog = screen.getByRole('dialog', { name: 'Discard recovery' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-describedby')).toBe(screen.getByText('Discard this recovery?').id);
    expect(screen.getByRole('alert').textContent).toBe('It failed.');
    expect(document.activeElement).toBe(button('Cancel'));
  });

  it.each<[string, Partial<ConfirmDialogProps>, string[]]>([
    ['destructive confirm', {}, ['vl-btn vl-btn--lg vl-btn--secondary', 'vl-btn vl-btn--lg vl-btn--ghost-danger is-destructive']],
    ['primary confirm', { confirmTone: 'primary' }, ['vl-btn vl-btn--lg vl-btn--secondary', 'vl-btn vl-btn--lg vl-btn--primary is-primary']],
    [
      'destructive alternate',
      { alternateAction: { label: 'Delete all', tone: 'destructive', onAction: () => {} } },
      ['vl-btn vl-btn--lg vl-btn--ghost-danger is-destructive', 'vl-btn vl-btn--lg vl-btn--secondary', 'vl-btn vl-btn--lg vl-btn--ghost-danger is-destructive'],
    ],
    [
      'quiet alternate',
      { alternateAction: { label: 'Keep', tone: 'neutral', onAction: () => {} } },
      ['vl-btn vl-btn--lg vl-btn--secondary', 'vl-btn vl-btn--lg vl-btn--secondary', 'vl-btn vl-btn--lg vl-btn--ghost-danger is-destructive'],
    ],
  ])('action row for %s, left to right', (_, props, classes) => {
    render(<Host {...props} />);
    const buttons = Array.from(screen.getByRole('dialog').querySelectorAll('button'));
    expect(buttons.map((b) => b.className)).toEqual(classes);
    expect(buttons.at(-2)?.textContent).toBe('Cancel');
  });

  it('Tab skips a disabled confirm and wraps; Shift-Tab wraps back', () => {
    render(<Host confirmDisabled alternateAction={{ label: 'Other', tone: 'x', onAction: () => {} }} />);
    key(button('Cancel'), { key: 'Tab' });
    expect(document.activeElement).toBe(button('Other'));
    key(button('Other'), { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(button('Cancel'));
  });

  it('Escape cancels and focus returns to the restore target; during composition it stays open', () => {
    render(<Host />);
    key(button('Cancel'), { key: 'Escape', isComposing: true });
    expect(screen.queryByRole('dialog')).not.toBeNull();
    key(button('Cancel'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(button('Opener'));
  });

  it('while busy Escape keeps it open, every button is disabled and focus parks on the dialog, then returns to Cancel', () => {
    const { rerender } = render(<Host busy />);
    const dialog = screen.getByRole('dialog');
    expect(Array.from(dialog.querySelectorAll('button')).every((b) => b.disabled)).toBe(true);
    expect(document.activeElement).toBe(dialog);
    key(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).not.toBeNull();
    rerender(<Host busy={false} />);
    expect(document.activeElement).toBe(button('Cancel'));
  });

  it.each<[string, KeyboardEventInit, boolean]>([
    ['Control+C on a button', { key: 'c', ctrlKey: true }, true],
    ['ArrowDown on a button', { key: 'ArrowDown' }, true],
    ['Control+Return on a button', { key: 'Enter', ctrlKey: true }, true],
    ['a plain letter on a button', { key: 'a' }, false],
  ])('%s stays inside the panel', (_, init, swallowed) => {
    render(<Host />);
    // Registered after the dialog's own, like a view's document-wide shortcuts.
    const behind = vi.fn();
    document.addEventListener('keydown', behind);
    const event = key(button('Cancel'), init);
    document.removeEventListener('keydown', behind);
    // Keys inside the panel never reach the page's own listeners; swallowed ones are also cancelled.
    expect(behind).not.toHaveBeenCalled();
    expect(!event).toBe(swallowed);
  });

  it('a key aimed outside the panel is cancelled and focus comes back', () => {
    render(<Host withField />);
    const outside = screen.getByRole('textbox', { name: 'outside' });
    expect(key(outside, { key: 'x' })).toBe(false);
    expect(document.activeElement).toBe(button('Cancel'));
    outside.focus();
    expect(document.activeElement).toBe(button('Cancel'));
  });
});

import { useRef, useState, type KeyboardEvent } from 'react';
import { MenuList, type MenuEntry } from './MenuList';

export type CardMenuProps = {
  buttonLabel: string;
  menuLabel: string;
  entries: readonly MenuEntry[];
  disabled?: boolean;
};

/** The "•••" button of a card and the menu it opens; choosing gives focus back to the button first. */
export function CardMenu({ buttonLabel, menuLabel, entries, disabled = false }: CardMenuProps) {
  const [open, setOpen] = useState<'first' | 'last' | null>(null);
  const button = useRef<HTMLButtonElement>(null);

  const close = (refocus: boolean) => {
    setOpen(null);
    if (refocus) button.current?.focus();
  };

  const onButtonKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    setOpen(event.key === 'ArrowDown' ? 'first' : 'last');
  };

  const chosen = entries.map((entry) => ({
    ...entry,
    onSelect: () => {
      close(true);
      entry.onSelect();
    },
  }));

  return (
    <div className="history-card__menu">
      <button
        ref={button}
        type="button"
        className="vl-icon-btn history-card__menu-button"
        aria-label={buttonLabel}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        disabled={disabled}
        onClick={() => (open ? close(false) : setOpen('first'))}
        onKeyDown={onButtonKey}
      >
        •••
      </button>
      {open ? (
        <MenuList
          label={menuLabel}
          entries={chosen}
          initialFocus={open}
          anchorRef={button}
          className="history-menu history-card__menu-list"
          onClose={(reason) => close(reason === 'escape')}
        />
      ) : null}
    </div>
  );
}

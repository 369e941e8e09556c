import { useCallback, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { MenuList, type MenuEntry } from './MenuList';
import { placePopover } from './placement';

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
  const menu = useRef<HTMLDivElement>(null);
  // The list scrolls under the header, so the menu is placed in window
  // coordinates, flipped or shifted to stay inside. It is measured and placed
  // before the first paint; it stays focusable meanwhile (a hidden element
  // could not take the initial focus).
  const [place, setPlace] = useState<CSSProperties>({ left: 0, top: 0 });

  const reposition = useCallback(() => {
    const anchor = button.current?.getBoundingClientRect();
    const list = menu.current;
    if (!anchor || !list) return;
    const at = placePopover(
      { x: anchor.left, y: anchor.top, width: anchor.width, height: anchor.height },
      { width: list.offsetWidth, height: list.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    );
    setPlace({ left: at.x, top: at.y });
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    reposition();
    window.addEventListener('resize', reposition);
    document.addEventListener('scroll', reposition, true);
    return () => {
      window.removeEventListener('resize', reposition);
      document.removeEventListener('scroll', reposition, true);
    };
  }, [open, reposition]);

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
          menuRef={menu}
          style={place}
          className="history-menu history-card__menu-list"
          onClose={(reason) => close(reason === 'escape')}
        />
      ) : null}
    </div>
  );
}

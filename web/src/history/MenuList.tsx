import { useEffect, useRef, type CSSProperties, type KeyboardEvent, type Ref, type RefObject } from 'react';
import './menuList.css';

export type MenuEntry = {
  id: string;
  label: string;
  onSelect: () => void;
  disabled?: boolean;
  destructive?: boolean;
  /** Drawn after a divider. */
  separated?: boolean;
};

export type MenuListProps = {
  label: string;
  entries: readonly MenuEntry[];
  /** Which entry takes focus when the menu opens. */
  initialFocus?: 'first' | 'last';
  className?: string;
  style?: CSSProperties;
  menuRef?: Ref<HTMLDivElement>;
  /** The button that opened the menu: pressing it is not a press outside (it toggles instead). */
  anchorRef?: RefObject<HTMLElement | null>;
  /** Escape, or a pointer press outside the menu. */
  onClose: (reason: 'escape' | 'outside') => void;
};

/**
 * A menu of buttons: the first (or last) entry takes focus, the arrow keys
 * move with wrap-around, Home and End jump, Escape and a press outside close.
 */
export function MenuList({ label, entries, initialFocus = 'first', className, style, menuRef, anchorRef, onClose }: MenuListProps) {
  const own = useRef<HTMLDivElement | null>(null);
  const close = useRef(onClose);
  close.current = onClose;

  const buttons = () => Array.from(own.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? []);

  useEffect(() => {
    const list = buttons();
    (initialFocus === 'last' ? list[list.length - 1] : list[0])?.focus();
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !own.current || own.current.contains(event.target)) return;
      if (anchorRef?.current?.contains(event.target)) return;
      close.current('outside');
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
    // Focus moves once, when the menu opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const list = buttons();
    if (list.length === 0) return;
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    let next: number | null = null;
    if (event.key === 'ArrowDown') next = (at + 1) % list.length;
    else if (event.key === 'ArrowUp') next = at <= 0 ? list.length - 1 : at - 1;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = list.length - 1;
    else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close.current('escape');
      return;
    }
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    list[next]?.focus();
  };

  const setRef = (element: HTMLDivElement | null) => {
    own.current = element;
    if (typeof menuRef === 'function') menuRef(element);
    else if (menuRef) (menuRef as { current: HTMLDivElement | null }).current = element;
  };

  return (
    <div ref={setRef} role="menu" aria-label={label} className={className} style={style} onKeyDown={onKeyDown}>
      {entries.map((entry) => (
        <div key={entry.id} className="history-menu__group" role="none">
          {entry.separated ? <div className="history-menu__divider" role="separator" /> : null}
          <button
            type="button"
            role="menuitem"
            className={entry.destructive ? 'history-menu__item is-destructive' : 'history-menu__item'}
            disabled={entry.disabled}
            onClick={entry.onSelect}
          >
            {entry.label}
          </button>
        </div>
      ))}
    </div>
  );
}

// The "More export options" menu. Space or Enter on its trigger opens it in
// keyboard mode: the trigger keeps the focus and shows its ring until Tab, a
// pointer press, the window losing focus or the focus leaving the menu.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useI18n } from '../i18n';
import { EditorIcon } from '../shared/widgets';

export type ExportMenuItem = {
  id: 'video' | 'gif' | 'materials';
  label: string;
  title?: string;
  note?: string;
  disabled: boolean;
  onSelect(trigger: HTMLElement | null): void;
};

export type ExportMenuProps = { items: ExportMenuItem[]; disabled: boolean };

const plainKey = (event: ReactKeyboardEvent) =>
  (event.key === ' ' || event.key === 'Enter') && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;

export function ExportMenu({ items, disabled }: ExportMenuProps) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [keyboard, setKeyboard] = useState(false);
  const trigger = useRef<HTMLButtonElement | null>(null);
  const root = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!open && !keyboard) return;
    const onPointer = (event: PointerEvent) => {
      setKeyboard(false);
      if (open && root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onBlur = () => setKeyboard(false);
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [open, keyboard]);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  const close = (focusTrigger: boolean) => {
    setOpen(false);
    setKeyboard(false);
    if (focusTrigger) trigger.current?.focus();
  };

  return (
    <div
      className="video-editor__export-menu"
      ref={root}
      onKeyDown={(event) => {
        if (event.key === 'Tab') setKeyboard(false);
        if (event.key === 'Escape' && open) {
          // Taken here, so the editor does not also close.
          event.preventDefault();
          event.stopPropagation();
          close(true);
        }
      }}
      onBlur={(event) => {
        if (!root.current?.contains(event.relatedTarget as Node | null)) {
          setKeyboard(false);
          if (event.relatedTarget !== null) setOpen(false);
        }
      }}
    >
      <button
        type="button"
        ref={trigger}
        className={`vl-btn vl-btn--secondary vl-btn--sm${keyboard ? ' is-keyboard' : ''}`}
        aria-label={t('editor.exportOptions')}
        title={t('editor.exportOptions')}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => {
          setKeyboard(false);
          setOpen((o) => !o);
        }}
        onKeyDown={(event) => {
          if (!plainKey(event) || event.repeat) return;
          // The click a button makes of Space or Enter would toggle the menu twice.
          event.preventDefault();
          setKeyboard(true);
          setOpen((o) => !o);
        }}
        onKeyUp={(event) => {
          if (!plainKey(event)) return;
          event.preventDefault();
          trigger.current?.focus();
        }}
      >
        <EditorIcon name="chevronDown" />
      </button>
      {open ? (
        <div role="menu" aria-label={t('editor.export')} className="video-editor__menu">
          {items.map((item) => (
            <div key={item.id} className="video-editor__menu-entry">
              <button
                type="button"
                role="menuitem"
                className="video-editor__menu-item"
                title={item.title}
                disabled={item.disabled}
                onClick={() => {
                  close(false);
                  item.onSelect(trigger.current);
                }}
              >
                <EditorIcon name={item.id === 'video' ? 'film' : item.id === 'gif' ? 'image' : 'folder'} />
                {item.label}
              </button>
              {item.note ? <p className="video-editor__note">{item.note}</p> : null}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

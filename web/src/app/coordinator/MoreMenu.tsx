import { useEffect, useId, useRef } from 'react';
import { useI18n } from '../../i18n';
import { EditorIcon } from '../../shared/widgets';

export type MoreMenuProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onHistory: () => void;
  onSettings: () => void;
};

/** The item the arrow, Home and End keys move to from item `at` (-1: the trigger), or null for other keys. */
export function menuKeyTarget(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  if (key === 'ArrowDown') return at < 0 ? 0 : (at + 1) % count;
  if (key === 'ArrowUp') return at < 0 ? count - 1 : (at - 1 + count) % count;
  if (key === 'Home') return at < 0 ? null : 0;
  if (key === 'End') return at < 0 ? null : count - 1;
  return null;
}

/** The footer's "More" trigger with its panel of the other windows. */
export function MoreMenu({ open, onOpenChange, onHistory, onSettings }: MoreMenuProps) {
  const { t } = useI18n();
  const panelId = useId();
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && !root.current?.contains(event.target)) onOpenChange(false);
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
  }, [open, onOpenChange]);

  const choose = (action: () => void) => {
    onOpenChange(false);
    action();
  };

  return (
    <div
      ref={root}
      className="more-menu"
      onKeyDown={(event) => {
        if (!open || event.nativeEvent.isComposing) return;
        const items = [...(root.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [])];
        const at = items.indexOf(document.activeElement as HTMLButtonElement);
        const next = menuKeyTarget(event.key, at, items.length);
        if (next !== null) {
          event.preventDefault();
          items[next]?.focus();
          return;
        }
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopPropagation();
        onOpenChange(false);
        trigger.current?.focus();
      }}
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (open && next instanceof Node && !event.currentTarget.contains(next)) onOpenChange(false);
      }}
    >
      <button
        ref={trigger}
        type="button"
        className="vl-icon-btn more-menu__trigger"
        aria-label={t('coordinator.moreActions')}
        title={t('coordinator.moreActions')}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={() => onOpenChange(!open)}
      >
        <EditorIcon name="more" />
      </button>
      {open ? (
        <div id={panelId} className="more-menu__panel" role="menu">
          <button type="button" role="menuitem" className="more-menu__item" onClick={() => choose(onHistory)}>
            {t('coordinator.openHistory')}
          </button>
          <button type="button" role="menuitem" className="more-menu__item" onClick={() => choose(onSettings)}>
            {t('coordinator.openSettings')}
          </button>
        </div>
      ) : null}
    </div>
  );
}

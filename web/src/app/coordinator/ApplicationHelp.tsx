import type { PointerEvent } from 'react';
import { useI18n } from '../../i18n';
import type { ApplicationDragOrigin } from '../../shared/types';
import { EditorIcon } from '../../shared/widgets';
import { AppIconArt } from './icons';

export type ApplicationHelpProps = {
  busy: boolean;
  dragging: boolean;
  revealing: boolean;
  onDrag: (origin: ApplicationDragOrigin) => void;
  onReveal: () => void;
};

/** The running application's icon, to drag into a permission list, and a way to show its file. */
export function ApplicationHelp({ busy, dragging, revealing, onDrag, onReveal }: ApplicationHelpProps) {
  const { t } = useI18n();
  const label = t(dragging ? 'coordinator.draggingCurrentApp' : 'coordinator.dragCurrentApp');

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    // The native drag takes over from here; the page must not start its own
    // drag or a text selection under it.
    event.preventDefault();
    if (busy) return;
    onDrag({
      schemaVersion: 1,
      x: event.clientX,
      y: event.clientY,
      viewportWidth: window.innerWidth,
      viewportHeight: window.innerHeight,
    });
  };

  return (
    <div className="app-help">
      <button
        type="button"
        className="app-help__tile"
        aria-label={label}
        disabled={busy}
        draggable={false}
        onPointerDown={onPointerDown}
        onDragStart={(event) => event.preventDefault()}
      >
        <AppIconArt />
        <span className="app-help__badge" aria-hidden="true">
          <EditorIcon name="arrow" />
        </span>
      </button>
      <div className="app-help__text">
        <strong className="app-help__label">{label}</strong>
        <p className="app-help__hint">{t('coordinator.dragCurrentAppHint')}</p>
        <button type="button" className="app-help__reveal" disabled={busy} onClick={onReveal}>
          {t(revealing ? 'coordinator.revealingCurrentApp' : 'coordinator.revealCurrentApp')}
        </button>
      </div>
    </div>
  );
}

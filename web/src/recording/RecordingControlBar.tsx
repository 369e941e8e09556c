// The frame of the recording controls: the control window shows it on its own,
// the capture overlay embeds it in its recording panel.
import Move from 'lucide-react/icons/move';
import type { KeyboardEvent as ReactKeyboardEvent, PointerEvent as ReactPointerEvent, ReactNode, Ref } from 'react';
import { useI18n } from '../i18n';
import { getCurrentWindow } from '../shared/bridge';
import { formatRecordingDuration } from '../shared/format';
import type { Activity } from './phases';
import './recordingControlBar.css';

/** The embedding page's drag of the panel; the frame only forwards input to it. */
export type ControlBarDrag = {
  dragging: boolean;
  onPointerDown: (event: ReactPointerEvent<HTMLElement>) => void;
  /** Arrow keys on the move button. */
  onKeyDown?: (event: ReactKeyboardEvent<HTMLElement>) => void;
  cancel: () => void;
};

export type RecordingControlBarProps = {
  status: string;
  durationMs: number;
  activity: Activity;
  actions: ReactNode;
  /** Lines and panels below the two sections. */
  children?: ReactNode;
  embedded?: boolean;
  busy?: boolean;
  panelRef?: Ref<HTMLElement>;
  drag?: ControlBarDrag;
  /** Moves the control window; the shell's native window drag unless a test replaces it. */
  startWindowDrag?: () => Promise<unknown>;
};

// Keys the embedding page still needs: focus moves, Escape and the stop shortcut.
const PASSED_KEYS = new Set(['Tab', 'Escape', 's', 'S']);

const INTERACTIVE = 'button, a, input, select, textarea, [role="dialog"]';

function pressesFreeArea(event: ReactPointerEvent<HTMLElement>): boolean {
  return event.button === 0 && !(event.target as Element).closest(INTERACTIVE);
}

export function RecordingControlBar({
  status,
  durationMs,
  activity,
  actions,
  children,
  embedded = false,
  busy = false,
  panelRef,
  drag,
  startWindowDrag = () => getCurrentWindow().startDragging(),
}: RecordingControlBarProps) {
  const { t } = useI18n();
  const Landmark = embedded ? 'aside' : 'main';

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if (!pressesFreeArea(event)) return;
    if (embedded) drag?.onPointerDown(event);
    else void startWindowDrag().catch(() => {});
  };

  // The overlay behind an embedded bar has its own shortcuts; only a few keys may reach them.
  const onKeyDown = (event: ReactKeyboardEvent<HTMLElement>) => {
    if (!embedded) return;
    if (event.key === 'Escape' && drag?.dragging) {
      event.preventDefault();
      event.stopPropagation();
      drag.cancel();
      return;
    }
    if (!PASSED_KEYS.has(event.key)) event.stopPropagation();
  };

  const region = embedded ? undefined : '';
  return (
    <Landmark
      ref={panelRef as Ref<HTMLElement>}
      className={`recording-bar${embedded ? ' recording-bar--embedded' : ''}`}
      aria-label={t('recording.controls')}
      title={status}
      aria-busy={busy}
      data-activity={activity}
      data-drag-region={region}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    >
      <section className="recording-bar__status" data-drag-region={region}>
        {embedded && drag ? (
          <button
            type="button"
            className="vl-icon-btn recording-bar__move"
            aria-label={t('recording.moveControls')}
            title={t('recording.moveControls')}
            onPointerDown={(event) => {
              if (event.button === 0) drag.onPointerDown(event);
            }}
            onKeyDown={drag.onKeyDown}
          >
            <Move size={14} aria-hidden="true" />
          </button>
        ) : null}
        <span className="recording-bar__dot" data-activity={activity} aria-hidden="true" />
        <span className="recording-bar__sr">{status}</span>
        <span className="recording-bar__time">{formatRecordingDuration(durationMs)}</span>
      </section>
      <section className="recording-bar__actions" data-drag-region={region}>
        <span className="recording-bar__divider" aria-hidden="true" />
        {actions}
      </section>
      {children}
    </Landmark>
  );
}

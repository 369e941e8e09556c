// The recording controls inside the overlay before the recording starts:
// start, the settings panel and cancel, in a bar the user can move aside.
import Settings from 'lucide-react/icons/settings';
import X from 'lucide-react/icons/x';
import { useRef, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import { RecordingControlBar } from '../../recording';
import type { OverlayRecordingPhase } from './overlayRecordingState';
import { useDraggablePanel } from './useDraggablePanel';

export type EmbeddedRecordingBarProps = {
  phase: OverlayRecordingPhase;
  checking: boolean;
  saving: boolean;
  gesture: boolean;
  onStart: () => void;
  onOpenSettings: () => void;
  onCancel: () => void;
};

export function EmbeddedRecordingBar(props: EmbeddedRecordingBarProps): ReactElement {
  const { t } = useI18n();
  const panel = useRef<HTMLElement | null>(null);
  const { style, drag } = useDraggablePanel(true, panel, null, 'current');
  const starting = props.phase === 'countdown' || props.phase === 'starting';
  const startable = props.phase === 'idle' || props.phase === 'failed';
  const disabled = props.gesture || props.saving || props.checking || !startable;
  const status = props.checking ? t('recording.checkingDevices') : starting ? t('recording.phase.starting') : t('recording.readyToStart');
  const primary = starting ? t('recording.phase.starting') : props.checking ? t('recording.checking') : t('capture.startRecording');
  return (
    <div className="capture-recording-bar" style={style}>
      <RecordingControlBar
        embedded
        panelRef={panel}
        drag={drag}
        status={status}
        durationMs={0}
        activity="ready"
        busy={props.saving || props.checking || starting}
        actions={
          <>
            <button type="button" className="vl-btn vl-btn--primary vl-btn--sm" disabled={disabled} onClick={props.onStart}>
              {primary}
            </button>
            <button
              type="button"
              className="vl-btn vl-btn--ghost vl-btn--sm vl-btn--icon"
              aria-label={t('recording.settings')}
              title={t('recording.settings')}
              disabled={disabled}
              onClick={props.onOpenSettings}
            >
              <Settings size={16} aria-hidden="true" />
            </button>
            <button
              type="button"
              className="vl-btn vl-btn--ghost vl-btn--sm vl-btn--icon"
              aria-label={t('common.cancel')}
              title={t('common.cancel')}
              onClick={props.onCancel}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </>
        }
      />
    </div>
  );
}

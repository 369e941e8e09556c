// The control window's bar while a recording runs or has ended: the buttons,
// the cancel confirmation, the creator actions and the lines under them.
import Ellipsis from 'lucide-react/icons/ellipsis';
import EyeOff from 'lucide-react/icons/eye-off';
import LifeBuoy from 'lucide-react/icons/life-buoy';
import Pause from 'lucide-react/icons/pause';
import Play from 'lucide-react/icons/play';
import Square from 'lucide-react/icons/square';
import X from 'lucide-react/icons/x';
import type { LucideIcon } from 'lucide-react';
import { useRef, useState, type RefObject } from 'react';
import { useI18n } from '../i18n';
import { recordingClient } from '../shared/clients';
import { normalizeCommandError } from '../shared/commandError';
import type { RecordingSnapshot } from '../shared/types';
import { ConfirmDialog } from '../shared/widgets';
import { CreatorActionsPanel } from './CreatorActionsPanel';
import { recordingRuntimeErrorKey } from './errorMessages';
import { everythingHealthy } from './healthLine';
import { HealthLine } from './HealthLine';
import { activityOf, isBusyPhase, isCancellable, isControllable, isEnded, isHideable, PHASE_TEXT } from './phases';
import { RecordingControlBar } from './RecordingControlBar';
import type { ShownRecording } from './useShownRecording';
import { useCreatorActions } from './useCreatorActions';
import { useNotice } from './useNotice';

type Control = 'pause' | 'resume' | 'stop' | 'cancel';

const CONTROL_COMMANDS: Readonly<Record<Control, (sessionId: string) => Promise<RecordingSnapshot>>> = {
  pause: (id) => recordingClient.pauseRecording(id),
  resume: (id) => recordingClient.resumeRecording(id),
  stop: (id) => recordingClient.stopRecording(id),
  cancel: (id) => recordingClient.cancelRecording(id),
};

type BarButtonProps = {
  name: string;
  label: string;
  title?: string;
  Icon: LucideIcon;
  enabled: boolean;
  onClick: () => void;
  buttonRef?: RefObject<HTMLButtonElement | null>;
  /** For the toggle of the creator actions panel. */
  expanded?: boolean;
};

function BarButton({ name, label, title, Icon, enabled, onClick, buttonRef, expanded }: BarButtonProps) {
  return (
    <button
      ref={buttonRef}
      type="button"
      className={`vl-btn vl-btn--ghost vl-btn--sm recording-bar__button recording-bar__button--${name}`}
      title={title}
      disabled={!enabled}
      aria-haspopup={expanded === undefined ? undefined : 'dialog'}
      aria-expanded={expanded}
      onClick={onClick}
    >
      <Icon size={14} aria-hidden="true" />
      <span className="recording-bar__label">{label}</span>
    </button>
  );
}

type Props = {
  recording: ShownRecording;
  error: string | null;
  setError: (text: string | null) => void;
  cancelDialogOpen: boolean;
  setCancelDialogOpen: (open: boolean) => void;
};

export function RecordingBar({ recording, error, setError, cancelDialogOpen, setCancelDialogOpen }: Props) {
  const { t } = useI18n();
  const { shown, applyReply, applySameSession } = recording;
  const snapshot = shown.snapshot;
  const { notice, showNotice } = useNotice();
  const creator = useCreatorActions({ snapshot, applySameSession, setError, showNotice });
  const [recoveryOpening, setRecoveryOpening] = useState(false);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const creatorButton = useRef<HTMLButtonElement>(null);

  const fail = (failure: unknown) => setError(normalizeCommandError(failure).message);

  const control = (which: Control) => {
    if (!snapshot) return;
    const clicked = { sessionId: snapshot.sessionId, phase: snapshot.phase };
    setError(null);
    CONTROL_COMMANDS[which](clicked.sessionId).then((reply) => applyReply(clicked, reply), fail);
  };

  const hide = () => {
    setError(null);
    recordingClient.hideRecordingControls().catch(fail);
  };

  const openRecovery = async () => {
    setRecoveryOpening(true);
    setError(null);
    try {
      await recordingClient.showRecoveryCenter();
    } catch {
      setError(t('recording.recoveryOpenFailed'));
      setRecoveryOpening(false);
      return;
    }
    try {
      await recordingClient.closeRecordingWindow();
    } catch {
      setError(t('recording.controlCloseFailed'));
      setRecoveryOpening(false);
    }
  };

  const phase = snapshot?.phase ?? null;
  const busyPhase = isBusyPhase(snapshot);
  const ended = isEnded(snapshot);
  const working = creator.working;
  const controllable = isControllable(snapshot);
  const status = snapshot ? t(PHASE_TEXT[snapshot.phase]) : t('recording.noActive');

  const pauseText =
    phase === 'pausing' || phase === 'resuming' ? status : phase === 'paused' ? t('recording.resume') : t('recording.pause');
  const buttons = (
    <>
      <BarButton
        name="pause"
        label={pauseText}
        title={pauseText}
        Icon={phase === 'paused' ? Play : Pause}
        enabled={controllable && !busyPhase && !working}
        onClick={() => control(phase === 'paused' ? 'resume' : 'pause')}
      />
      {ended ? null : (
        <>
          <BarButton name="stop" label={t('recording.stop')} title={t('recording.stop')} Icon={Square} enabled={controllable && !working} onClick={() => control('stop')} />
          <BarButton
            name="hide"
            label={t('recording.hideControls')}
            title={t('recording.hideControlsHint')}
            Icon={EyeOff}
            enabled={isHideable(snapshot)}
            onClick={hide}
          />
          <BarButton
            name="cancel"
            label={t('recording.cancelRecording')}
            title={t('recording.cancelRecording')}
            Icon={X}
            enabled={isCancellable(snapshot)}
            onClick={() => setCancelDialogOpen(true)}
            buttonRef={cancelButton}
          />
          {snapshot ? (
            <BarButton
              name="creator"
              label={t('recording.creatorActions')}
              title={t('recording.creatorActions')}
              Icon={Ellipsis}
              enabled
              onClick={() => creator.setPanelOpen(!creator.panelOpen)}
              buttonRef={creatorButton}
              expanded={creator.panelOpen}
            />
          ) : null}
        </>
      )}
      {phase === 'failed' && snapshot?.error?.recoverable ? (
        <BarButton
          name="recovery"
          label={recoveryOpening ? t('recovery.checking') : t('recovery.heading')}
          Icon={LifeBuoy}
          enabled={!recoveryOpening}
          onClick={() => void openRecovery()}
        />
      ) : null}
      {ended ? (
        <BarButton name="close" label={t('recording.close')} title={t('recording.close')} Icon={X} enabled onClick={() => void recordingClient.closeRecordingWindow().catch(fail)} />
      ) : null}
    </>
  );

  const showNoticeLine = (working || notice !== null) && everythingHealthy(snapshot?.health) && !ended;
  const errorText = error ?? (snapshot?.error ? t(recordingRuntimeErrorKey(snapshot.error.code)) : null);

  return (
    <RecordingControlBar
      status={status}
      durationMs={shown.durationMs}
      activity={activityOf(snapshot)}
      busy={busyPhase || working}
      actions={buttons}
    >
      {showNoticeLine ? (
        <div className="recording-bar__notice" role="status">
          {working ? t('recording.retakeWorking') : notice}
        </div>
      ) : phase === 'recording' ? (
        <HealthLine health={snapshot?.health} />
      ) : null}
      {errorText ? (
        <div className="recording-bar__error" role="alert" title={errorText} data-drag-region="">
          {errorText}
        </div>
      ) : null}
      {creator.panelOpen ? <CreatorActionsPanel snapshot={snapshot} actions={creator} restoreFocusRef={creatorButton} /> : null}
      {cancelDialogOpen ? (
        <div className="recording-bar__confirm">
          <ConfirmDialog
            title={t('recording.cancelRecording')}
            message={t('recording.cancelConfirm')}
            confirmLabel={t('recording.cancelRecording')}
            restoreFocusRef={cancelButton}
            onConfirm={() => {
              setCancelDialogOpen(false);
              control('cancel');
            }}
            onCancel={() => setCancelDialogOpen(false)}
          />
        </div>
      ) : null}
    </RecordingControlBar>
  );
}

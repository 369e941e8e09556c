import X from 'lucide-react/icons/x';
import { useId, useRef, type RefObject } from 'react';
import { useI18n } from '../i18n';
import { formatRecordingDuration } from '../shared/format';
import type { RecordingSnapshot } from '../shared/types';
import { useModalFocusBoundary } from '../shared/widgets';
import type { CreatorActions } from './useCreatorActions';

/** Where a retake would start: the newest accepted marker, or the beginning. */
export function acceptedThroughMs(snapshot: RecordingSnapshot | null): number {
  const accepted = (snapshot?.markers ?? []).filter((marker) => marker.kind === 'accepted');
  return accepted.reduce((newest, marker) => Math.max(newest, marker.timestampMs), 0);
}

type Props = {
  snapshot: RecordingSnapshot | null;
  actions: CreatorActions;
  restoreFocusRef: RefObject<HTMLElement | null>;
};

export function CreatorActionsPanel({ snapshot, actions, restoreFocusRef }: Props) {
  const { t } = useI18n();
  const panel = useRef<HTMLElement>(null);
  const headingId = useId();
  const close = () => actions.setPanelOpen(false);
  useModalFocusBoundary({ containerRef: panel, restoreFocusRef, onEscape: close });

  const heading = actions.working
    ? t('recording.retakeWorking')
    : t('recording.acceptedFrom', { time: formatRecordingDuration(acceptedThroughMs(snapshot)) });
  const button = (action: 'accept' | 'retake' | 'undo', label: string) => (
    <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={!actions.allowed(action)} onClick={() => actions.run(action)}>
      {label}
    </button>
  );
  return (
    <section ref={panel} className="recording-bar__creator" role="dialog" aria-modal="true" aria-labelledby={headingId} tabIndex={-1}>
      <h2 id={headingId} className="recording-bar__creator-heading">
        {heading}
      </h2>
      <div className="recording-bar__creator-actions">
        {button('accept', t('recording.acceptSegment'))}
        {button('retake', t('recording.retakeSegment'))}
        {button('undo', t('recording.undoRetake'))}
      </div>
      <button type="button" className="vl-icon-btn recording-bar__creator-close" aria-label={t('recording.close')} title={t('recording.close')} onClick={close}>
        <X size={14} aria-hidden="true" />
      </button>
    </section>
  );
}

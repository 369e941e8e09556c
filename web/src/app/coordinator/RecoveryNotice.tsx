import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { normalizeCommandError } from '../../shared/commandError';
import type { recordingClient } from '../../shared/clients';
import type { RecordingRecoveryCandidate } from '../../shared/types';
import { ConfirmDialog } from '../../shared/widgets';
import { recoverySummary } from './recoverySummary';

export type RecoveryClient = Pick<
  typeof recordingClient,
  | 'listRecoverableRecordings'
  | 'defaultRecordingName'
  | 'chooseSaveDestination'
  | 'recoverRecording'
  | 'discardRecoverableRecording'
>;

type Candidate = { sessionId: string; createdAtMs: number; activeDurationMs: number; recoverableSegmentCount: number };

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function readCandidate(value: RecordingRecoveryCandidate): Candidate | null {
  if (typeof value.sessionId !== 'string' || value.sessionId === '') return null;
  return {
    sessionId: value.sessionId,
    createdAtMs: finiteOr(value.createdAtMs, 0),
    activeDurationMs: finiteOr(value.activeDurationMs, 0),
    recoverableSegmentCount: finiteOr(value.recoverableSegmentCount, 0),
  };
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : normalizeCommandError(error).message;
}

export type RecoveryNoticeProps = {
  client: RecoveryClient;
  /** Called with the number of candidates after each successful listing. */
  onResolved?: (count: number) => void;
  /** Called when the list is or becomes empty. */
  onEmpty?: () => void;
};

/** Interrupted recordings that can still be saved as MP4 or discarded. */
export function RecoveryNotice({ client, onResolved, onEmpty }: RecoveryNoticeProps) {
  const { t, language } = useI18n();
  const [candidates, setCandidates] = useState<Candidate[]>([]);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [saved, setSaved] = useState(false);
  const [discarding, setDiscarding] = useState<string | null>(null);
  const discardButton = useRef<HTMLButtonElement | null>(null);
  const mounted = useRef(false);
  const latest = useRef({ onResolved, onEmpty });
  latest.current = { onResolved, onEmpty };

  useEffect(() => {
    mounted.current = true;
    client.listRecoverableRecordings().then(
      (listed) => {
        if (!mounted.current || !Array.isArray(listed)) return;
        const read = listed.map(readCandidate).filter((c): c is Candidate => c !== null);
        setCandidates(read);
        latest.current.onResolved?.(read.length);
        if (read.length === 0) latest.current.onEmpty?.();
      },
      () => {
        // Without a list there is nothing to offer; the recordings stay on disk.
      },
    );
    return () => {
      mounted.current = false;
    };
  }, [client]);

  const setError = (sessionId: string, message: string | null) =>
    setErrors((previous) => {
      const next = { ...previous };
      if (message === null) delete next[sessionId];
      else next[sessionId] = message;
      return next;
    });

  const remove = (sessionId: string) =>
    setCandidates((previous) => {
      const next = previous.filter((c) => c.sessionId !== sessionId);
      if (next.length === 0 && previous.length > 0) latest.current.onEmpty?.();
      return next;
    });

  const recover = async (candidate: Candidate) => {
    setBusyId(candidate.sessionId);
    setError(candidate.sessionId, null);
    setSaved(false);
    try {
      const name = await client.defaultRecordingName();
      const destination = await client.chooseSaveDestination(name);
      if (destination === null) return;
      await client.recoverRecording(candidate.sessionId, destination);
      if (!mounted.current) return;
      remove(candidate.sessionId);
      setSaved(true);
    } catch (error) {
      if (mounted.current) setError(candidate.sessionId, failureText(error));
    } finally {
      if (mounted.current) setBusyId(null);
    }
  };

  const discard = async (sessionId: string) => {
    setBusyId(sessionId);
    setError(sessionId, null);
    try {
      await client.discardRecoverableRecording(sessionId);
      if (!mounted.current) return;
      remove(sessionId);
      setDiscarding(null);
    } catch (error) {
      if (mounted.current) setError(sessionId, failureText(error));
    } finally {
      if (mounted.current) setBusyId(null);
    }
  };

  if (candidates.length === 0 && !saved) return null;

  const anyBusy = busyId !== null;
  const created = new Intl.DateTimeFormat(language, { dateStyle: 'medium', timeStyle: 'short' });

  return (
    <aside className="recovery" aria-label={t('recovery.region')}>
      {candidates.map((candidate) => (
        <section key={candidate.sessionId} className="recovery__item">
          <div className="recovery__text">
            <h2 className="recovery__heading">{t('recovery.heading')}</h2>
            <p className="recovery__summary">
              {recoverySummary(t, candidate.activeDurationMs, candidate.recoverableSegmentCount)}
            </p>
            {candidate.createdAtMs > 0 ? (
              <p className="recovery__created">
                <span>{t('recovery.created')}</span>{' '}
                <time dateTime={new Date(candidate.createdAtMs).toISOString()}>
                  {created.format(new Date(candidate.createdAtMs))}
                </time>
              </p>
            ) : null}
            {errors[candidate.sessionId] ? (
              <p className="recovery__error" role="alert">
                {errors[candidate.sessionId]}
              </p>
            ) : null}
          </div>
          <div className="recovery__actions">
            <button
              type="button"
              className="vl-btn vl-btn--sm vl-btn--primary"
              disabled={anyBusy}
              onClick={() => void recover(candidate)}
            >
              {t(busyId === candidate.sessionId ? 'recovery.recovering' : 'recovery.recoverMp4')}
            </button>
            <button
              type="button"
              className="vl-btn vl-btn--sm vl-btn--ghost-danger"
              aria-label={t('recovery.discardAria')}
              disabled={anyBusy}
              onClick={(event) => {
                discardButton.current = event.currentTarget;
                setDiscarding(candidate.sessionId);
              }}
            >
              {t('recovery.discard')}
            </button>
          </div>
        </section>
      ))}
      {saved ? (
        <p className="recovery__saved" role="status">
          {t('recovery.recoveredSaved')}
        </p>
      ) : null}
      {discarding !== null ? (
        <ConfirmDialog
          title={t('recovery.discardAria')}
          message={t('recovery.confirmDiscard')}
          confirmLabel={t('recovery.discard')}
          errorMessage={errors[discarding]}
          busy={anyBusy}
          restoreFocusRef={discardButton}
          onConfirm={() => void discard(discarding)}
          onCancel={() => setDiscarding(null)}
        />
      ) : null}
    </aside>
  );
}

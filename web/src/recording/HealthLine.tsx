import { useI18n } from '../i18n';
import type { RecordingHealth } from '../shared/types';
import { healthItems, storageWarning } from './healthLine';

/** The inputs' and storage's state while recording; without health yet, that the first frame is written. */
export function HealthLine({ health }: { health: RecordingHealth | null | undefined }) {
  const { t } = useI18n();
  const storage = health ? storageWarning(health) : null;
  return (
    <div className="recording-bar__health" role="status" aria-label={t('recording.health.label')}>
      {health ? (
        <>
          {healthItems(health).map((item) => (
            <span key={item.source} className={`recording-bar__health-item${item.healthy ? '' : ' is-unhealthy'}`}>
              <span className="recording-bar__health-mark" aria-hidden="true">
                {item.healthy ? '✓' : '!'}
              </span>
              {t(item.source)}
              <span className={item.healthy ? 'recording-bar__sr' : undefined}>: {t(item.state)}</span>
            </span>
          ))}
          {storage ? <span className="recording-bar__health-item is-unhealthy">{t(storage)}</span> : null}
        </>
      ) : (
        t('recording.health.checking')
      )}
    </div>
  );
}

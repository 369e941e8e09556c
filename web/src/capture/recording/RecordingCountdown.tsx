import type { ReactElement } from 'react';
import { useI18n } from '../../i18n';

export function RecordingCountdown({ seconds }: { seconds: number }): ReactElement {
  const { t } = useI18n();
  return (
    <div className="capture-recording-countdown" role="status" aria-live="assertive">
      <p className="capture-recording-countdown__title">{t('capture.countdownTitle', { seconds })}</p>
      <p className="capture-recording-countdown__hint">{t('capture.countdownCancel')}</p>
    </div>
  );
}

// The ring around the recorded area, drawn in its own click-through window.
import { useI18n } from '../i18n';
import { useWindowReady } from '../shared/window';
import './recordingBorder.css';

export default function RecordingBorder() {
  const { t } = useI18n();
  useWindowReady(true);
  return <main className="recording-border" aria-label={t('recording.activeArea')} aria-hidden="true" />;
}

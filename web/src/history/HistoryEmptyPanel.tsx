// What the library window shows with nothing listed: an empty library offers
// to open the capture controls, a search or filter that matched nothing offers
// to clear the filters.
import type { ReactElement } from 'react';
import { useI18n } from '../i18n';

type Props = {
  /** Nothing was ever captured, rather than nothing matching. */
  libraryEmpty: boolean;
  filtered: boolean;
  onClearFilters: () => void;
  captureControls: { opening: boolean; failed: boolean; open: () => void };
};

export function HistoryEmptyPanel({ libraryEmpty, filtered, onClearFilters, captureControls }: Props): ReactElement {
  const { t } = useI18n();
  if (libraryEmpty) {
    return (
      <section className="history-panel">
        <h2>{t('history.emptyTitle')}</h2>
        <p>{t('history.emptyDescription')}</p>
        <button type="button" className="vl-btn vl-btn--primary" disabled={captureControls.opening} onClick={captureControls.open}>
          {captureControls.opening ? t('history.openingCaptureControls') : t('history.openCaptureControls')}
        </button>
        {captureControls.failed ? <p role="alert">{t('history.openCaptureControlsError')}</p> : null}
      </section>
    );
  }
  return (
    <section className="history-panel">
      <h2>{t('history.noMatchesTitle')}</h2>
      <p>{t('history.noMatchesDescription')}</p>
      {filtered ? (
        <button type="button" className="vl-btn vl-btn--secondary" onClick={onClearFilters}>
          {t('history.clearFilters')}
        </button>
      ) : null}
    </section>
  );
}

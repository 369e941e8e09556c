// The quick window's footer: what it is doing or how much it lists, the next
// page, and copy and close.
import type { ReactElement } from 'react';
import { useI18n } from '../i18n';
import { EditorIcon } from '../shared/widgets';

type Props = {
  loading: boolean;
  busy: boolean;
  selectedCount: number;
  itemCount: number;
  hasMore: boolean;
  onLoadMore: () => void;
  canCopyClose: boolean;
  onCopyClose: () => void;
};

export function QuickHistoryFooter(props: Props): ReactElement {
  const { t } = useI18n();
  const { loading, busy } = props;
  let status: string;
  if (loading) status = t('history.loading');
  else if (busy) status = t('settings.working');
  else if (props.selectedCount > 0) status = t('history.selectedCount', { count: props.selectedCount });
  else status = t('history.footerStats', { count: props.itemCount });
  return (
    <footer className="quick-history__footer">
      <span className="quick-history__status" aria-live="polite">
        {status}
      </span>
      {props.hasMore ? (
        <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" disabled={loading || busy} onClick={props.onLoadMore}>
          {t('history.loadMore')}
        </button>
      ) : null}
      <button type="button" className="vl-btn vl-btn--sm vl-btn--primary" disabled={!props.canCopyClose || busy} onClick={props.onCopyClose}>
        <EditorIcon name="copy" />
        {t('history.copyClose')}
      </button>
    </footer>
  );
}

// The quick window's search field and the button that opens the library
// window in its place.
import type { ReactElement, RefObject } from 'react';
import { useI18n } from '../i18n';
import { EditorIcon } from '../shared/widgets';
import { QUICK_SEARCH_MAX_LENGTH } from './historyQuery';

type Props = {
  searchField: RefObject<HTMLInputElement | null>;
  search: string;
  onSearch: (search: string) => void;
  onOpenLibrary: () => void;
};

export function QuickHistoryHeader({ searchField, search, onSearch, onOpenLibrary }: Props): ReactElement {
  const { t } = useI18n();
  return (
    <header className="quick-history__header">
      <input
        ref={searchField}
        type="search"
        className="vl-input quick-history__search"
        aria-label={t('history.search')}
        placeholder={t('history.searchPlaceholder')}
        maxLength={QUICK_SEARCH_MAX_LENGTH}
        value={search}
        onChange={(event) => onSearch(event.target.value)}
      />
      <button type="button" className="vl-icon-btn" aria-label={t('history.openLibrary')} title={t('history.openLibrary')} onClick={onOpenLibrary}>
        <EditorIcon name="folder" />
      </button>
    </header>
  );
}

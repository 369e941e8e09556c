// The history windows: the library (cards, filters, selection mode and batch
// delete) and the quick window (a searchable list driven from the keyboard,
// copy and close). Both list the same pages of the library and share the item
// actions and dialogs.
import { useEffect, useRef } from 'react';
import { useI18n } from '../i18n';
import { appClient, settingsClient as defaultSettingsClient } from '../shared/clients';
import type { HistoryItem } from '../shared/historyRecords';
import { closeWindow } from '../shared/shellWindow';
import type { ApplicationDragOrigin } from '../shared/types';
import { useWindowReady } from '../shared/window';
import type { CardAction } from './HistoryCard';
import { historyClient as defaultHistoryClient, type HistoryClient } from './historyClient';
import { HistoryDialogsView } from './HistoryDialogsView';
import { HistoryEmptyPanel } from './HistoryEmptyPanel';
import { HistoryFilters } from './HistoryFilters';
import { HistoryGrid } from './HistoryGrid';
import { historyKeyHandler } from './historyKeyHandler';
import { filtersActive, NO_FILTERS } from './historyQuery';
import { HistorySelectionBar } from './HistorySelectionBar';
import { QuickHistoryFooter } from './QuickHistoryFooter';
import { QuickHistoryHeader } from './QuickHistoryHeader';
import { QuickHistoryList } from './QuickHistoryList';
import { RetentionNotice, type RetentionSettingsClient } from './RetentionNotice';
import { MAX_SELECTED } from './selection';
import { useHistoryActions } from './useHistoryActions';
import { useHistoryDialogs } from './useHistoryDialogs';
import { useHistoryLibrary } from './useHistoryLibrary';
import { useHistorySelection, useSelectionKeptListed } from './useHistorySelection';
import { useOpenCaptureControls } from './useOpenCaptureControls';
import './history.css';

export type HistoryAppProps = {
  client?: HistoryClient;
  settingsClient?: RetentionSettingsClient;
  openCaptureControls?: () => Promise<unknown>;
  quick?: boolean;
  closeWindow?: () => Promise<unknown>;
  openLibrary?: () => Promise<unknown>;
};

export default function HistoryApp({
  client = defaultHistoryClient,
  settingsClient = defaultSettingsClient,
  openCaptureControls = appClient.showCoordinator,
  quick = false,
  closeWindow: close = closeWindow,
  openLibrary = appClient.showHistory,
}: HistoryAppProps) {
  const { t } = useI18n();
  const alive = useRef(true);
  const searchField = useRef<HTMLInputElement>(null);

  const selection = useHistorySelection();
  const { selected, setSelected, selectionMode } = selection;
  // A filter change clears the selection.
  const library = useHistoryLibrary(client, quick, selection.clear);
  const { items, loading, error, setError, filters, activeId } = library;
  const filtered = filtersActive(filters);

  useWindowReady(!loading);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useSelectionKeptListed(selection, items);

  useEffect(() => {
    if (quick) searchField.current?.focus();
  }, [quick]);

  const actions = useHistoryActions({ client, library, alive });
  const { busy, run } = actions;
  const dialogs = useHistoryDialogs({ client, library, selection, alive });
  const captureControls = useOpenCaptureControls(openCaptureControls, alive);

  const toggle = (id: string) => {
    if (!selection.toggle(id)) setError({ key: 'history.selectionLimit', values: { count: MAX_SELECTED } });
  };
  const drag = (item: HistoryItem, origin: ApplicationDragOrigin) => actions.drag(item, origin, selected);

  const cardAction = (item: HistoryItem, action: CardAction) => {
    switch (action) {
      case 'copy':
        return void run(() => client.copy(item.id), item.kind === 'screenshot' ? 'editor.copied' : null);
      case 'open':
        return void run(() => client.open(item.id));
      case 'reedit':
        return void run(() => client.reedit(item.id));
      case 'quickLook':
        return void run(() => client.quickLook(item.id));
      case 'reveal':
        return void run(() => client.reveal(item.id));
      case 'rename':
        return dialogs.rename(item);
      case 'metadata':
        return dialogs.showMetadata(item);
      case 'delete':
        return dialogs.askDelete([item], false);
    }
  };

  const activeItem = items.find((item) => item.id === activeId) ?? null;
  const canCopyClose = activeItem !== null && !activeItem.missing && !loading && selected.length <= 1;
  const copyAndClose = () => {
    if (!canCopyClose || !activeItem) return;
    void run(async () => {
      await client.copy(activeItem.id);
      await close();
    });
  };

  const onKeyDown = historyKeyHandler({
    quick,
    dialogOpen: dialogs.dialog !== null,
    client,
    library,
    actions,
    selectedCount: selected.length,
    clearSelection: () => setSelected([]),
    searchField,
    activeItem,
    copyAndClose,
    close,
  });

  const errorText = error ? t(error.key, error.values) : null;
  const hasItems = items.length > 0;
  const showEmpty = !loading && !hasItems && !error;
  const libraryEmpty = library.hasAnyItems === false && !filtered;
  const dialogView = <HistoryDialogsView dialogs={dialogs} client={client} library={library} errorText={errorText} />;

  if (quick) {
    return (
      <main className="quick-history" onKeyDown={onKeyDown}>
        <QuickHistoryHeader
          searchField={searchField}
          search={filters.search}
          onSearch={(search) => library.changeFilters({ search })}
          onOpenLibrary={() =>
            void run(async () => {
              await openLibrary();
              await close();
            })
          }
        />
        {errorText ? (
          <p className="history-error" role="alert">
            <span>{errorText}</span>
            {error?.load ? (
              <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" disabled={loading || busy} onClick={library.reload}>
                {t('delivery.retry')}
              </button>
            ) : null}
          </p>
        ) : null}
        <QuickHistoryList
          items={items}
          activeId={activeId}
          selected={selected}
          busy={busy}
          loading={loading}
          assetUrl={client.assetUrl}
          onActivate={library.setActiveId}
          onToggleSelected={toggle}
          onQuickLook={(item) => void run(() => client.quickLook(item.id))}
          onDrag={drag}
        />
        {showEmpty ? <p className="quick-history__empty">{filtered ? t('history.noMatchesTitle') : t('history.emptyTitle')}</p> : null}
        <QuickHistoryFooter
          loading={loading}
          busy={busy}
          selectedCount={selected.length}
          itemCount={items.length}
          hasMore={library.nextCursor !== null}
          onLoadMore={library.loadMore}
          canCopyClose={canCopyClose}
          onCopyClose={copyAndClose}
        />
        {dialogView}
      </main>
    );
  }

  const showFilters = library.hasAnyItems === true || filtered;

  return (
    <main className="history" onKeyDown={onKeyDown}>
      <header className="history__header">
        <h1 className="history__title">{t('history.title')}</h1>
        {showFilters ? <HistoryFilters filters={filters} onChange={library.changeFilters} /> : null}
        {hasItems ? (
          <button
            type="button"
            className="vl-btn vl-btn--sm vl-btn--secondary history__select"
            onClick={() => {
              if (selectionMode) setSelected([]);
              selection.setSelectionMode(!selectionMode);
            }}
          >
            {selectionMode ? t('history.cancelSelection') : t('history.select')}
          </button>
        ) : null}
      </header>
      <div className="history__scroll">
        <RetentionNotice settingsClient={settingsClient} />
        {selectionMode ? (
          <HistorySelectionBar
            items={items}
            selected={selected}
            onSelect={setSelected}
            onLimited={() => setError({ key: 'history.selectionLimit', values: { count: MAX_SELECTED } })}
            onDelete={() => {
              const chosen = new Set(selected);
              dialogs.askDelete(
                items.filter((item) => chosen.has(item.id)),
                true,
              );
            }}
          />
        ) : null}
        {errorText && dialogs.dialog?.kind !== 'delete' ? (
          <p className="history-error" role="alert">
            <span>{errorText}</span>
            <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" disabled={loading} onClick={library.reload}>
              {t('history.retry')}
            </button>
          </p>
        ) : null}
        {loading && !hasItems ? <p className="history__loading">{t('history.loading')}</p> : null}
        {showEmpty ? (
          <HistoryEmptyPanel
            libraryEmpty={libraryEmpty}
            filtered={filtered}
            onClearFilters={() => library.changeFilters(NO_FILTERS)}
            captureControls={captureControls}
          />
        ) : null}
        {hasItems ? (
          <HistoryGrid
            items={items}
            assetUrl={client.assetUrl}
            busy={busy}
            inert={dialogs.dialog !== null && dialogs.dialog.kind !== 'delete'}
            selectionMode={selectionMode}
            selected={selected}
            onAction={cardAction}
            onToggleSelected={(item) => toggle(item.id)}
            onToggleFavorite={actions.toggleFavorite}
            onDrag={drag}
          />
        ) : null}
        {library.nextCursor ? (
          <button type="button" className="vl-btn vl-btn--secondary history__more" disabled={loading} onClick={library.loadMore}>
            {loading ? t('common.loading') : t('history.loadMore')}
          </button>
        ) : null}
      </div>
      {hasItems ? (
        <footer className="history__footer">
          <span>{t('history.footerStats', { count: items.length })}</span>
          <span aria-live="polite">{busy ? t('settings.working') : actions.status ? t(actions.status) : ''}</span>
        </footer>
      ) : null}
      {dialogView}
    </main>
  );
}

import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { actionErrorKey } from './actionErrors';
import { useWindowReady } from '../app/useWindowReady';
import { useI18n, type MessageKey } from '../i18n';
import { appClient, settingsClient as defaultSettingsClient } from '../shared/clients';
import { closeWindow } from '../shared/shellWindow';
import type { ApplicationDragOrigin } from '../shared/types';
import { ConfirmDialog, EditorIcon } from '../shared/widgets';
import { applyBatchResult, deleteDialogTexts, deleteRequest, type DeleteConfirmation } from './deletion';
import { HistoryCard, type CardAction } from './HistoryCard';
import { historyClient as defaultHistoryClient, type HistoryClient } from './historyClient';
import { HistoryFilters } from './HistoryFilters';
import { filtersActive, NO_FILTERS, QUICK_SEARCH_MAX_LENGTH } from './historyQuery';
import { HistorySelectionBar } from './HistorySelectionBar';
import { isReloadKey, keyInput, quickKeyAction, type QuickKeyPlace } from './keys';
import { MetadataDialog } from './MetadataDialog';
import { QuickHistoryList, quickRowId } from './QuickHistoryList';
import { RenameDialog } from './RenameDialog';
import { RetentionNotice, type RetentionSettingsClient } from './RetentionNotice';
import { draggedIds, keepListed, MAX_DRAGGED, MAX_SELECTED, toggleSelected } from './selection';
import type { HistoryItem } from './types';
import { useHistoryLibrary } from './useHistoryLibrary';
import './history.css';

export type HistoryAppProps = {
  client?: HistoryClient;
  settingsClient?: RetentionSettingsClient;
  openCaptureControls?: () => Promise<unknown>;
  quick?: boolean;
  closeWindow?: () => Promise<unknown>;
  openLibrary?: () => Promise<unknown>;
};

type Dialog =
  | { kind: 'rename'; item: HistoryItem }
  | { kind: 'metadata'; item: HistoryItem }
  | ({ kind: 'delete' } & DeleteConfirmation)
  | null;

/** Where a key went, for the quick window's keyboard table. */
function keyPlace(target: EventTarget | null, search: HTMLInputElement | null): QuickKeyPlace {
  if (!(target instanceof HTMLElement)) return 'other';
  if (target === search) return 'search';
  if (target.getAttribute('role') === 'row') return 'row';
  if (target.closest('button, input, select, textarea, [role="menu"], [contenteditable="true"]')) return 'control';
  return 'other';
}

export default function HistoryApp({
  client = defaultHistoryClient,
  settingsClient = defaultSettingsClient,
  openCaptureControls = appClient.showCoordinator,
  quick = false,
  closeWindow: close = closeWindow,
  openLibrary = appClient.showHistory,
}: HistoryAppProps) {
  const { t } = useI18n();
  const [selected, setSelected] = useState<string[]>([]);
  const [selectionMode, setSelectionMode] = useState(false);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<MessageKey | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [deleting, setDeleting] = useState(false);
  const [opening, setOpening] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const busyRef = useRef(false);
  const alive = useRef(true);
  const opener = useRef<HTMLElement | null>(null);
  const searchField = useRef<HTMLInputElement>(null);

  const clearSelection = useCallback(() => setSelected([]), []);
  const library = useHistoryLibrary(client, quick, clearSelection);
  const { items, loading, error, setError, filters, activeId } = library;
  const filtered = filtersActive(filters);

  useWindowReady(!loading);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    setSelected((current) => keepListed(current, items));
  }, [items]);

  useEffect(() => {
    if (quick) searchField.current?.focus();
  }, [quick]);

  /** Runs one item action at a time; the status shows its success text, the error line its failure. */
  const run = useCallback(
    async (action: () => Promise<unknown>, success: MessageKey | null = null) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      setStatus(null);
      setError(null);
      try {
        await action();
        if (alive.current) setStatus(success);
      } catch (failure) {
        if (alive.current) setError({ key: actionErrorKey(failure) });
      } finally {
        busyRef.current = false;
        if (alive.current) setBusy(false);
      }
    },
    [setError],
  );

  const rememberOpener = () => {
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  };

  const drag = (item: HistoryItem, origin: ApplicationDragOrigin) => {
    const ids = draggedIds(selected, item);
    if (ids.length > MAX_DRAGGED) {
      setError({ key: 'history.dragLimit', values: { count: MAX_DRAGGED } });
      return;
    }
    const [only] = ids;
    void run(() => (ids.length === 1 && only ? client.drag(only, origin) : client.dragMany(ids, origin)));
  };

  const toggleFavorite = (item: HistoryItem) => {
    setError(null);
    client.setFavorite(item.id, !item.favorite).then(
      (updated) => {
        if (alive.current) library.replaceItem(updated);
      },
      () => {
        if (alive.current) setError({ key: 'history.favoriteError' });
      },
    );
  };

  const toggle = (id: string) => {
    const change = toggleSelected(selected, id);
    if (change.limited) setError({ key: 'history.selectionLimit', values: { count: MAX_SELECTED } });
    else setSelected(change.selected);
  };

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
        rememberOpener();
        return setDialog({ kind: 'rename', item });
      case 'metadata':
        rememberOpener();
        return setDialog({ kind: 'metadata', item });
      case 'delete':
        rememberOpener();
        setError(null);
        return setDialog({ kind: 'delete', items: [item], batch: false });
    }
  };

  const confirmDelete = () => {
    if (dialog?.kind !== 'delete' || deleting) return;
    const confirmation = dialog;
    setDeleting(true);
    setError(null);
    if (!confirmation.batch) {
      const [item] = confirmation.items;
      if (!item) return;
      const request = deleteRequest(item);
      client.delete(request.id, request.deleteFile).then(
        () => {
          if (!alive.current) return;
          library.removeItems(new Set([item.id]));
          setSelected((current) => current.filter((id) => id !== item.id));
          setDialog(null);
          setDeleting(false);
        },
        () => {
          if (!alive.current) return;
          setError({ key: 'history.deleteError' });
          setDeleting(false);
        },
      );
      return;
    }
    client.deleteMany(confirmation.items.map(deleteRequest)).then(
      (result) => {
        if (!alive.current) return;
        const outcome = applyBatchResult(items, confirmation.items, result);
        library.removeItems(new Set(result.deletedIds));
        setSelected(outcome.selected);
        setDialog(null);
        setDeleting(false);
        if (outcome.failed > 0) setError({ key: 'history.batchDeletePartial', values: { deleted: outcome.deleted, failed: outcome.failed } });
        else setSelectionMode(false);
      },
      () => {
        if (!alive.current) return;
        setError({ key: 'history.batchDeleteError' });
        setDeleting(false);
      },
    );
  };

  const cancelDelete = () => {
    if (deleting) return;
    setDialog(null);
    setError(null);
  };

  const openControls = () => {
    if (opening) return;
    setOpening(true);
    setOpenFailed(false);
    openCaptureControls().then(
      () => {
        if (alive.current) setOpening(false);
      },
      () => {
        if (!alive.current) return;
        setOpening(false);
        setOpenFailed(true);
      },
    );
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

  const focusRow = (id: string | null) => {
    if (!id) return;
    library.setActiveId(id);
    document.getElementById(quickRowId(id))?.focus();
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLElement>) => {
    const input = keyInput(event);
    if (isReloadKey(input)) {
      event.preventDefault();
      library.reload();
      return;
    }
    if (!quick || dialog) return;
    const action = quickKeyAction(input, {
      place: keyPlace(event.target, searchField.current),
      busy: busyRef.current,
      loading,
      hasSelection: selected.length > 0,
    });
    if (!action) return;
    event.preventDefault();
    const index = items.findIndex((item) => item.id === activeId);
    switch (action) {
      case 'clearSelection':
        return setSelected([]);
      case 'close':
        return void run(close);
      case 'focusSearch':
        return searchField.current?.focus();
      case 'firstRow':
        return focusRow(items[0]?.id ?? null);
      case 'lastRow':
        return focusRow(items[items.length - 1]?.id ?? null);
      case 'nextRow':
        return focusRow(items[Math.min(items.length - 1, index + 1)]?.id ?? null);
      case 'previousRow':
        return focusRow(items[Math.max(0, index - 1)]?.id ?? null);
      case 'copyClose':
        return copyAndClose();
      case 'quickLook':
        if (activeItem && !activeItem.missing) void run(() => client.quickLook(activeItem.id));
        return;
    }
  };

  const errorText = error ? t(error.key, error.values) : null;
  const dialogOpen = dialog !== null;
  const hasItems = items.length > 0;
  const showEmpty = !loading && !hasItems && !error;
  const libraryEmpty = library.hasAnyItems === false && !filtered;

  const dialogs = (
    <>
      {dialog?.kind === 'rename' ? (
        <RenameDialog
          item={dialog.item}
          restoreFocusRef={opener}
          rename={(title) => client.rename(dialog.item.id, title)}
          onRenamed={(renamed) => {
            library.replaceItem(renamed);
            setDialog(null);
            if (filters.search.trim() !== '') library.reload();
          }}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog?.kind === 'metadata' ? (
        <MetadataDialog
          title={dialog.item.title}
          restoreFocusRef={opener}
          load={() => client.finderMetadata(dialog.item.id)}
          save={(metadata) => client.updateFinderMetadata(dialog.item.id, metadata)}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog?.kind === 'delete' ? (
        <ConfirmDialog
          {...(() => {
            const texts = deleteDialogTexts(dialog, t);
            return { title: texts.title, ariaLabel: texts.ariaLabel, message: texts.message, confirmLabel: deleting ? t('history.deleting') : texts.confirmLabel };
          })()}
          errorMessage={errorText ?? undefined}
          busy={deleting}
          restoreFocusRef={opener}
          onConfirm={confirmDelete}
          onCancel={cancelDelete}
        />
      ) : null}
    </>
  );

  if (quick) {
    let footerStatus: string;
    if (loading) footerStatus = t('history.loading');
    else if (busy) footerStatus = t('settings.working');
    else if (selected.length > 0) footerStatus = t('history.selectedCount', { count: selected.length });
    else footerStatus = t('history.footerStats', { count: items.length });
    return (
      <main className="quick-history" onKeyDown={onKeyDown}>
        <header className="quick-history__header">
          <input
            ref={searchField}
            type="search"
            className="vl-input quick-history__search"
            aria-label={t('history.search')}
            placeholder={t('history.searchPlaceholder')}
            maxLength={QUICK_SEARCH_MAX_LENGTH}
            value={filters.search}
            onChange={(event) => library.changeFilters({ search: event.target.value })}
          />
          <button
            type="button"
            className="vl-icon-btn"
            aria-label={t('history.openLibrary')}
            title={t('history.openLibrary')}
            onClick={() =>
              void run(async () => {
                await openLibrary();
                await close();
              })
            }
          >
            <EditorIcon name="folder" />
          </button>
        </header>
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
        <footer className="quick-history__footer">
          <span className="quick-history__status" aria-live="polite">
            {footerStatus}
          </span>
          {library.nextCursor ? (
            <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" disabled={loading || busy} onClick={library.loadMore}>
              {t('history.loadMore')}
            </button>
          ) : null}
          <button type="button" className="vl-btn vl-btn--sm vl-btn--primary" disabled={!canCopyClose || busy} onClick={copyAndClose}>
            <EditorIcon name="copy" />
            {t('history.copyClose')}
          </button>
        </footer>
        {dialogs}
      </main>
    );
  }

  const showFilters = library.hasAnyItems === true || filtered;

  return (
    <main className="history" onKeyDown={onKeyDown}>
      <header className="history__header">
        <h1 className="history__title">{t('history.title')}</h1>
        {showFilters ? (
          <HistoryFilters filters={filters} onChange={library.changeFilters} />
        ) : null}
        {hasItems ? (
          <button
            type="button"
            className="vl-btn vl-btn--sm vl-btn--secondary history__select"
            onClick={() => {
              if (selectionMode) setSelected([]);
              setSelectionMode(!selectionMode);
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
              rememberOpener();
              setError(null);
              const chosen = new Set(selected);
              setDialog({ kind: 'delete', items: items.filter((item) => chosen.has(item.id)), batch: true });
            }}
          />
        ) : null}
        {errorText && dialog?.kind !== 'delete' ? (
          <p className="history-error" role="alert">
            <span>{errorText}</span>
            <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" disabled={loading} onClick={library.reload}>
              {t('history.retry')}
            </button>
          </p>
        ) : null}
        {loading && !hasItems ? <p className="history__loading">{t('history.loading')}</p> : null}
        {showEmpty && libraryEmpty ? (
          <section className="history-panel">
            <h2>{t('history.emptyTitle')}</h2>
            <p>{t('history.emptyDescription')}</p>
            <button type="button" className="vl-btn vl-btn--primary" disabled={opening} onClick={openControls}>
              {opening ? t('history.openingCaptureControls') : t('history.openCaptureControls')}
            </button>
            {openFailed ? <p role="alert">{t('history.openCaptureControlsError')}</p> : null}
          </section>
        ) : null}
        {showEmpty && !libraryEmpty ? (
          <section className="history-panel">
            <h2>{t('history.noMatchesTitle')}</h2>
            <p>{t('history.noMatchesDescription')}</p>
            {filtered ? (
              <button type="button" className="vl-btn vl-btn--secondary" onClick={() => library.changeFilters(NO_FILTERS)}>
                {t('history.clearFilters')}
              </button>
            ) : null}
          </section>
        ) : null}
        {hasItems ? (
          <div
            className={busy ? 'history-grid is-busy' : 'history-grid'}
            role="list"
            aria-label={t('history.items')}
            aria-busy={busy}
            inert={dialogOpen && dialog?.kind !== 'delete'}
          >
            {items.map((item) => (
              <div role="listitem" key={item.id}>
                <HistoryCard
                  item={item}
                  assetUrl={client.assetUrl}
                  selectionMode={selectionMode}
                  selected={selected.includes(item.id)}
                  onAction={(action) => cardAction(item, action)}
                  onToggleSelected={() => toggle(item.id)}
                  onToggleFavorite={() => toggleFavorite(item)}
                  onDrag={(origin) => drag(item, origin)}
                />
              </div>
            ))}
          </div>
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
          <span aria-live="polite">{busy ? t('settings.working') : status ? t(status) : ''}</span>
        </footer>
      ) : null}
      {dialogs}
    </main>
  );
}

// The settings window. It edits a working copy of the settings document and
// sends it whole on Save; only the appearance preview, copying a link and the
// About page's actions act at once.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type Dispatch, type KeyboardEvent, type SetStateAction } from 'react';
import { I18nProvider, resolveLanguage, useCatalogReady, useI18n, type Translate } from '../i18n';
import { diagnosticsClient as defaultDiagnosticsClient, settingsClient as defaultSettingsClient } from '../shared/clients';
import type { UnlistenFn } from '../shared/bridge';
import type { AppSettings, SettingsSection } from '../shared/types';
import { ConfirmDialog } from '../shared/widgets';
import { applyAppearance, useWindowReady } from '../shared/window';
import { AboutPage } from './AboutPage';
import { GeneralPage } from './GeneralPage';
import { lifecycleClient as defaultLifecycleClient, type LifecycleClient, type LifecycleStatus } from './lifecycleClient';
import type { SettingsEdit } from './pageProps';
import { RecordingPage } from './RecordingPage';
import { errorMessageOr, saveErrorText } from './saveErrors';
import { ScreenshotPage } from './ScreenshotPage';
import { SETTINGS_PAGES, pageOf, panelId, readSettingsRoute, tabAfterKey, tabId, type SettingsPage, type SettingsSectionId } from './sections';
import { normalizeLoaded, sameDocument, type SettingsDocument } from './settingsDocument';
import { ShortcutsPage } from './ShortcutsPage';
import { StoragePage } from './StoragePage';
import { useAboutPage, type AboutDiagnosticsClient } from './useAboutPage';
import { useUnsavedCloseGuard, type SaveOutcome } from './useUnsavedCloseGuard';
import { validateSettings } from './validation';
import { windowController as defaultWindowController, type WindowController } from './windowController';
import './settings.css';

export type SettingsClientLike = {
  get(): Promise<AppSettings>;
  save(settings: AppSettings): Promise<AppSettings>;
  onSectionRequested(handler: (section: SettingsSection) => void): Promise<UnlistenFn>;
  /** Opens in `current`, the folder chosen so far, when there is one. */
  chooseSaveDirectory(current: string | null): Promise<string | null>;
};

export type SettingsAppProps = {
  client?: SettingsClientLike;
  diagnosticsClient?: AboutDiagnosticsClient;
  lifecycleClient?: LifecycleClient;
  windowController?: WindowController;
  now?: () => Date;
};

const TAB_LABELS = {
  behavior: 'settings.section.behavior',
  screenshot: 'settings.category.screenshot',
  recording: 'settings.category.recording',
  shortcuts: 'settings.section.shortcuts',
  storage: 'settings.section.storage',
  about: 'settings.aboutSupport',
} as const satisfies Record<SettingsPage, Parameters<Translate>[0]>;

export default function SettingsApp(props: SettingsAppProps) {
  const outer = useI18n();
  const [working, setWorking] = useState<SettingsDocument | null>(null);
  // The window previews the working copy's language before it is saved.
  const language = working ? resolveLanguage(working.language) : outer.language;
  useCatalogReady(language);
  return (
    <I18nProvider language={language}>
      <SettingsWindow {...props} working={working} setWorking={setWorking} />
    </I18nProvider>
  );
}

function SettingsWindow({
  client = defaultSettingsClient,
  diagnosticsClient = defaultDiagnosticsClient,
  lifecycleClient = defaultLifecycleClient,
  windowController = defaultWindowController,
  now = () => new Date(),
  working,
  setWorking,
}: SettingsAppProps & { working: SettingsDocument | null; setWorking: Dispatch<SetStateAction<SettingsDocument | null>> }) {
  const { t } = useI18n();
  const route = useMemo(() => readSettingsRoute(window.location.search), []);
  const [saved, setSaved] = useState<SettingsDocument | null>(null);
  const [busy, setBusy] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [successText, setSuccessText] = useState<string | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [section, setSection] = useState<SettingsSectionId>(route.section);
  const contentRef = useRef<HTMLDivElement>(null);
  const tabRefs = useRef(new Map<SettingsPage, HTMLButtonElement>());

  const about = useAboutPage({
    lifecycleClient,
    diagnosticsClient,
    checkRequestedByRoute: route.checkRequested,
    now,
    t,
    setError: setErrorText,
    setSuccess: setSuccessText,
    showUpdates: () => setSection('updates'),
  });

  const validation = working ? validateSettings(working) : null;
  const validationText = validation ? t(validation.key, validation.values) : null;
  const dirty = working !== null && !sameDocument(working, saved);

  const load = useCallback(async () => {
    setBusy(true);
    setErrorText(null);
    try {
      const [settings, status, summary] = await Promise.all([
        client.get() as Promise<SettingsDocument>,
        lifecycleClient.status().catch(() => null as LifecycleStatus | null),
        diagnosticsClient.summary().catch(() => null),
      ]);
      let document = normalizeLoaded(settings);
      // The system's login item wins over a stored value that went stale.
      if (status && status.launchAtLogin !== document.launchAtLogin) document = { ...document, launchAtLogin: status.launchAtLogin };
      setSaved(document);
      setWorking(document);
      setLoadFailed(false);
      about.loaded(status, summary, document.automaticallyCheckForUpdates === true);
    } catch (error) {
      setLoadFailed(true);
      setErrorText(errorMessageOr(error, t('settings.loadError')));
    } finally {
      setBusy(false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, lifecycleClient, diagnosticsClient]);

  useEffect(() => {
    void load();
  }, [load]);

  useWindowReady(working !== null || loadFailed);

  // Theme and language preview: the document follows the working copy.
  const theme = working?.theme;
  const languageSetting = working?.language;
  useEffect(() => {
    if (theme !== undefined && languageSetting !== undefined) applyAppearance({ theme, language: languageSetting });
  }, [theme, languageSetting]);

  const edit: SettingsEdit = useCallback(
    (change) => {
      setErrorText(null);
      setSuccessText(null);
      setWorking((current) => (current ? change(current) : current));
    },
    [setWorking],
  );

  const save = useCallback(async (): Promise<SaveOutcome> => {
    if (!working || validationText) return { saved: false, error: validationText ?? t('settings.saveError') };
    setBusy(true);
    setErrorText(null);
    setSuccessText(null);
    try {
      const answered = (await client.save(working)) as SettingsDocument;
      setSaved(answered);
      setWorking(answered);
      about.refreshStatus();
      setSuccessText(t('settings.saved'));
      return { saved: true };
    } catch (error) {
      const text = saveErrorText(error, t);
      setErrorText(text);
      return { saved: false, error: text };
    } finally {
      setBusy(false);
    }
  }, [working, validationText, client, t, about, setWorking]);

  const discard = () => {
    setWorking(saved);
    setErrorText(null);
    setSuccessText(null);
  };

  const chooseDirectory = async () => {
    setBusy(true);
    setErrorText(null);
    try {
      const chosen = await client.chooseSaveDirectory(working?.defaultSaveDirectory ?? null);
      // A chosen folder is an edit like any other: an earlier "Settings saved." no longer holds.
      if (chosen !== null) edit((current) => ({ ...current, defaultSaveDirectory: chosen }));
    } catch (error) {
      setErrorText(errorMessageOr(error, t('settings.directoryError')));
    } finally {
      setBusy(false);
    }
  };

  const close = useUnsavedCloseGuard({
    windowController,
    busy,
    dirty,
    save,
    onCloseFailed: (text) => {
      setSuccessText(null);
      setErrorText(text);
    },
  });

  useEffect(() => {
    const unlisten = client.onSectionRequested((requested) => setSection(requested));
    return () => {
      void unlisten.then((stop) => stop(), () => {});
    };
  }, [client]);

  const loaded = working !== null;
  // A chosen page starts at its top, not at the offset the previous page was
  // scrolled to; a requested card is scrolled to the top instead. Before paint,
  // so the old offset never shows.
  useLayoutEffect(() => {
    const content = contentRef.current;
    if (!loaded || !content) return;
    const card =
      section === 'updates' || section === 'diagnostics'
        ? content.querySelector<HTMLElement>(`[data-settings-destination="${section}"]`)
        : null;
    content.scrollTop = 0;
    if (card) content.scrollTop = card.getBoundingClientRect().top - content.getBoundingClientRect().top;
  }, [loaded, section]);

  const page = pageOf(section);

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const next = tabAfterKey(page, event.key);
    if (!next) return;
    event.preventDefault();
    setSection(next);
    tabRefs.current.get(next)?.focus();
  };

  const banner = validationText ?? errorText;

  if (!working) {
    return (
      <main className="settings-window settings-window--loading" aria-busy={busy}>
        {loadFailed ? (
          <div className="settings-load-error">
            <p role="alert">{errorText}</p>
            <button type="button" className="vl-btn vl-btn--primary" onClick={() => void load()} disabled={busy}>
              {t('settings.retry')}
            </button>
          </div>
        ) : (
          <p role="status">{t('settings.loading')}</p>
        )}
      </main>
    );
  }

  const pageProps = { settings: working, edit };
  return (
    <main className="settings-window" aria-busy={busy}>
      <header className="settings-header">
        <div>
          <h1>{t('settings.title')}</h1>
          <p>{t('settings.description')}</p>
        </div>
        {(dirty || busy) && (
          <div className="settings-header__actions">
            <button type="button" className="vl-btn vl-btn--secondary" disabled={busy} onClick={discard}>
              {t('settings.discard')}
            </button>
            <button type="button" className="vl-btn vl-btn--primary" disabled={busy || validationText !== null} onClick={() => void save()}>
              {t('settings.save')}
            </button>
          </div>
        )}
      </header>
      {banner !== null && (
        <p className="settings-banner settings-banner--error" role="alert">
          {banner}
        </p>
      )}
      {successText !== null && (
        <p className="settings-banner settings-banner--success" role="status">
          {successText}
        </p>
      )}
      <div className="settings-body" inert={busy}>
        <div className="settings-tabs" role="tablist" aria-orientation="vertical" aria-label={t('settings.categories')}>
          {SETTINGS_PAGES.map((p) => (
            <button
              key={p}
              ref={(element) => {
                if (element) tabRefs.current.set(p, element);
                else tabRefs.current.delete(p);
              }}
              type="button"
              role="tab"
              id={tabId(p)}
              aria-selected={p === page}
              aria-controls={p === page ? panelId(p) : undefined}
              tabIndex={p === page ? 0 : -1}
              className="settings-tab"
              onClick={() => setSection(p)}
              onKeyDown={onTabKey}
            >
              {t(TAB_LABELS[p])}
            </button>
          ))}
        </div>
        <div className="settings-content" ref={contentRef} data-page={page}>
          <div role="tabpanel" id={panelId(page)} aria-labelledby={tabId(page)} className="settings-panel">
            {page === 'behavior' && <GeneralPage {...pageProps} />}
            {page === 'screenshot' && <ScreenshotPage {...pageProps} />}
            {page === 'recording' && <RecordingPage {...pageProps} />}
            {page === 'shortcuts' && <ShortcutsPage {...pageProps} />}
            {page === 'storage' && <StoragePage {...pageProps} now={now} onChooseDirectory={() => void chooseDirectory()} />}
            {page === 'about' && <AboutPage {...pageProps} about={about} />}
          </div>
        </div>
      </div>
      {close.dialogOpen && (
        <ConfirmDialog
          title={t('settings.unsavedCloseTitle')}
          message={t('settings.unsavedCloseDescription')}
          errorMessage={close.dialogError ?? undefined}
          confirmLabel={t(close.pendingAction !== null ? 'settings.working' : 'settings.save')}
          confirmTone="primary"
          confirmDisabled={validationText !== null}
          alternateAction={{ label: t('settings.dontSave'), tone: 'destructive', onAction: () => void close.discardAndClose() }}
          busy={busy || close.pendingAction !== null}
          onConfirm={() => void close.saveAndClose()}
          onCancel={close.keepEditing}
        />
      )}
    </main>
  );
}

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useI18n, type MessageKey } from '../../i18n';
import type { UnlistenFn } from '../../shared/bridge';
import { appClient, permissionsClient, recordingClient, type PermissionKind } from '../../shared/clients';
import { normalizeCommandError, type CommandError } from '../../shared/commandError';
import { shortcutLabel } from '../../shared/format';
import type { CoordinatorNotice, DesktopCapabilities, Workflow } from '../../shared/types';
import { EditorIcon } from '../../shared/widgets';
import { useWindowReady } from '../../shared/window';
import { ElementGlyph, PrivacyGlyph, ScreenGlyph } from './icons';
import { captureLimit } from './captureLimit';
import { MoreMenu } from './MoreMenu';
import { PermissionRow } from './PermissionRow';
import { RecoveryNotice, type RecoveryClient } from './RecoveryNotice';
import { shortcutSettingsClient as defaultShortcutSettingsClient, type ShortcutSettingsClient } from './shortcutSettingsClient';
import { usePermissionRows, type PermissionRowsClient } from './usePermissionRows';
import './coordinator.css';

export type CoordinatorClient = Pick<
  typeof appClient,
  | 'shortcutStatus'
  | 'desktopCapabilities'
  | 'pendingWorkflow'
  | 'takeCoordinatorNotice'
  | 'onCoordinatorNoticeAvailable'
  | 'beginCapture'
  | 'beginRecording'
  | 'releaseCoordinator'
  | 'requestPermissionRestart'
  | 'restartApp'
  | 'showHistory'
  | 'showSettings'
>;

export type CoordinatorAppProps = {
  client?: CoordinatorClient;
  recordingClient?: RecoveryClient;
  shortcutSettingsClient?: ShortcutSettingsClient;
  permissionsClient?: PermissionRowsClient;
};

type Starting = 'capture' | 'recording';

const KINDS: readonly PermissionKind[] = ['screen', 'accessibility'];
const WORKFLOWS: readonly string[] = ['screenshot', 'text', 'recording'];

const isWorkflow = (value: unknown): value is Workflow => typeof value === 'string' && WORKFLOWS.includes(value);

/** Failures that the screen row explains better than an error line. */
function isPermissionFailure(error: CommandError): boolean {
  return error.code === 'permissionDenied' || error.code === 'permissionRestartRequired';
}

/** A start the session refused: the page already says why, in the person's language. */
function isSessionRefusal(error: CommandError): boolean {
  return error.code === 'captureUnavailable' && !error.recoverable;
}

const ignore = () => {};

/** The home window: whether capture can work, what to do about it, and where to start. */
export default function CoordinatorApp({
  client = appClient,
  recordingClient: recovery = recordingClient,
  shortcutSettingsClient = defaultShortcutSettingsClient,
  permissionsClient: permissions = permissionsClient,
}: CoordinatorAppProps) {
  const { t } = useI18n();
  const [shortcutsWorking, setShortcutsWorking] = useState(true);
  const [captureShortcut, setCaptureShortcut] = useState<string | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const [starting, setStarting] = useState<Starting | null>(null);
  const [pendingWorkflow, setPendingWorkflow] = useState<Workflow | null>(null);
  const [moreOpen, setMoreOpen] = useState(false);
  // Undefined until read; null when the read failed, which limits nothing.
  const [capabilities, setCapabilities] = useState<DesktopCapabilities | null | undefined>(undefined);

  const rows = usePermissionRows(permissions, KINDS, starting !== null);
  const screen = rows.rows.screen;
  const accessibility = rows.rows.accessibility;

  const mounted = useRef(false);
  const startingRef = useRef<Starting | null>(null);
  const noticeTaken = useRef(false);
  const pendingRef = useRef<Workflow | null>(null);
  pendingRef.current = pendingWorkflow;
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const recheckButton = useRef<HTMLButtonElement>(null);
  const recheckHadFocus = useRef(false);

  const busy = starting !== null || (rows.action !== null && rows.action.kind !== 'recheck') || screen.phase === 'checking';
  const rechecking = rows.action?.kind === 'recheck';
  const limit = captureLimit(capabilities ?? null);
  // A Wayland desktop's portals ask the person themselves at the first
  // capture: a grant not known yet (restricted) holds nothing back there.
  const portalAsks = capabilities?.session === 'wayland' && screen.phase === 'restricted';
  const screenReady = !limit && (screen.phase === 'granted' || portalAsks);
  // The desktop's Screenshot portal allowed Velmora: the row says so, and why
  // recording stays out of reach all the same.
  const screenshotsGranted = !!limit?.screenshots && screen.phase === 'granted';
  const restartNeeded = !limit && screen.phase === 'restartRequired';
  const checking = capabilities === undefined || (!limit && screen.phase === 'checking');

  useWindowReady(!checking);

  useEffect(() => {
    mounted.current = true;
    // Local to this run of the effect, so a subscription that lands after its
    // cleanup is ended even when the view has been mounted again since.
    let active = true;
    const subscriptions: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => {
      if (active) subscriptions.push(stop);
      else stop();
    };

    const readShortcuts = () => {
      void Promise.all([
        client.shortcutStatus().then(
          (working) => working === true,
          () => false,
        ),
        shortcutSettingsClient.getCaptureShortcut().catch(() => null),
      ]).then(([working, shortcut]) => {
        if (!mounted.current) return;
        setShortcutsWorking(working);
        setCaptureShortcut(shortcut);
      });
    };

    const handleNotice = (notice: CoordinatorNotice) => {
      if (notice.kind === 'captureFailed') {
        if (isWorkflow(notice.workflow)) setPendingWorkflow(notice.workflow);
        startingRef.current = null;
        setStarting(null);
        const failure = normalizeCommandError(notice.error);
        if (isPermissionFailure(failure)) {
          rowsRef.current.recordFailure('screen', failure);
          setError(null);
        } else {
          setError(failure);
        }
        return;
      }
      setPendingWorkflow(null);
      rowsRef.current.refresh();
    };

    const takeNotice = () => {
      client.takeCoordinatorNotice().then(
        (notice) => {
          if (!mounted.current || !notice || typeof notice !== 'object') return;
          noticeTaken.current = true;
          handleNotice(notice);
        },
        ignore,
      );
    };

    readShortcuts();
    client.desktopCapabilities().then(
      (read) => {
        if (mounted.current) setCapabilities(read ?? null);
      },
      () => {
        if (mounted.current) setCapabilities(null);
      },
    );
    client.pendingWorkflow().then((workflow) => {
      // A notice says more about what just happened than the stored workflow.
      if (mounted.current && isWorkflow(workflow) && !noticeTaken.current) setPendingWorkflow(workflow);
    }, ignore);
    client.onCoordinatorNoticeAvailable(takeNotice).then(
      (stop) => {
        keep(stop);
        // A notice published before this window existed has no event of its own.
        if (active) takeNotice();
      },
      () => {
        if (active) takeNotice();
      },
    );
    shortcutSettingsClient.onUpdated(readShortcuts).then(keep, ignore);

    return () => {
      active = false;
      mounted.current = false;
      for (const stop of subscriptions.splice(0)) stop();
    };
    // The clients are fixed for the life of the window.
  }, []);

  useEffect(() => {
    if (busy) setMoreOpen(false);
  }, [busy]);

  useEffect(() => {
    if (busy || rechecking || !recheckHadFocus.current) return;
    recheckHadFocus.current = false;
    const focused = document.activeElement;
    if (!focused || focused === document.body) recheckButton.current?.focus();
  }, [busy, rechecking]);

  const start = async (kind: Starting) => {
    if (startingRef.current || rows.isBusy()) return;
    setMoreOpen(false);
    startingRef.current = kind;
    setStarting(kind);
    setError(null);
    try {
      await (kind === 'recording' ? client.beginRecording() : client.beginCapture());
      if (!mounted.current) return;
      setError(null);
      setPendingWorkflow(null);
      client.releaseCoordinator().catch(ignore);
    } catch (failure) {
      if (!mounted.current) return;
      const normalized = normalizeCommandError(failure);
      setPendingWorkflow(kind === 'recording' ? 'recording' : 'screenshot');
      if (isPermissionFailure(normalized)) rows.recordFailure('screen', normalized);
      else setError(normalized);
    } finally {
      startingRef.current = null;
      if (mounted.current) setStarting(null);
    }
  };

  const restart = (continueWorkflow: boolean) => {
    rows.run({ kind: 'restart' }, async (isCurrent) => {
      setError(null);
      try {
        if (continueWorkflow) await client.requestPermissionRestart(pendingRef.current ?? 'screenshot');
        else await client.restartApp();
      } catch {
        if (isCurrent()) {
          setError({ code: 'internal', recoverable: true, message: t('settings.permissions.restartFailed') });
        }
      }
    });
  };

  const onMoreChange = useCallback((open: boolean) => setMoreOpen(open), []);

  const restartLabel = (key: MessageKey, runningKey: MessageKey) => t(rows.action?.kind === 'restart' ? runningKey : key);
  const relaunchButton = (
    <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" disabled={busy} onClick={() => restart(false)}>
      {restartLabel('coordinator.relaunch', 'coordinator.relaunching')}
    </button>
  );

  const permissionDescription = t(
    pendingWorkflow === 'recording' ? 'coordinator.recordingPermissionDescription' : 'coordinator.permissionDescription',
  );
  let title: string;
  let description: string;
  let primary: ReactNode = null;
  if (limit?.screenshots) {
    // Recording is shown, disabled with the reason beside it.
    title = t('coordinator.screenshotsOnlyTitle');
    description = t(limit.description);
    primary = (
      <>
        <button type="button" className="vl-btn vl-btn--primary" disabled={busy} onClick={() => void start('capture')}>
          {t(starting === 'capture' ? 'coordinator.openingCapture' : 'coordinator.captureNow')}
        </button>
        <button type="button" className="vl-btn vl-btn--secondary" disabled aria-describedby="coordinator-description">
          {t('coordinator.recordNow')}
        </button>
      </>
    );
  } else if (limit) {
    // Shown, so the person sees what Velmora would offer, and disabled with
    // the reason beside them.
    title = t('coordinator.unavailableTitle');
    description = t(limit.description);
    primary = (
      <>
        <button type="button" className="vl-btn vl-btn--primary" disabled aria-describedby="coordinator-description">
          {t('coordinator.captureNow')}
        </button>
        <button type="button" className="vl-btn vl-btn--secondary" disabled aria-describedby="coordinator-description">
          {t('coordinator.recordNow')}
        </button>
      </>
    );
  } else if (checking) {
    title = t('coordinator.checking');
    description = permissionDescription;
  } else if (restartNeeded) {
    title = t('coordinator.restartTitle');
    description = t('coordinator.restartDescription');
    primary = (
      <button type="button" className="vl-btn vl-btn--primary" disabled={busy} onClick={() => restart(true)}>
        {restartLabel('coordinator.restartAndContinue', 'coordinator.restarting')}
      </button>
    );
  } else if (screenReady) {
    title = t('coordinator.readyTitle');
    // A desktop without global shortcuts (Wayland) fires none of Velmora's own:
    // there the shortcut is whatever the person bound in the desktop's settings.
    description = captureShortcut && capabilities?.globalShortcuts !== false
      ? t('coordinator.readyDescription', { shortcut: shortcutLabel(captureShortcut) })
      : t('coordinator.readyDescriptionWithoutShortcut');
    primary = (
      <>
        <button type="button" className="vl-btn vl-btn--primary" disabled={busy} onClick={() => void start('capture')}>
          {t(starting === 'capture' ? 'coordinator.openingCapture' : 'coordinator.captureNow')}
        </button>
        <button type="button" className="vl-btn vl-btn--secondary" disabled={busy} onClick={() => void start('recording')}>
          {t(starting === 'recording' ? 'coordinator.openingRecording' : 'coordinator.recordNow')}
        </button>
      </>
    );
  } else {
    title = t('coordinator.permissionsTitle');
    description = permissionDescription;
  }

  const badge = limit?.screenshots
    ? { tone: 'success', key: 'coordinator.statusScreenshotsOnly' as const }
    : limit
      ? { tone: 'warning', key: 'coordinator.statusUnavailable' as const }
      : checking
        ? { tone: 'neutral', key: 'settings.permissions.checking' as const }
        : screenReady
          ? { tone: 'success', key: 'coordinator.statusReady' as const }
          : { tone: 'warning', key: 'coordinator.statusAttention' as const };

  const pendingFor = (kind: PermissionKind) =>
    rows.action && (rows.action.kind === 'request' || rows.action.kind === 'settings') && rows.action.permission === kind
      ? rows.action.kind
      : null;

  return (
    <main className="coordinator" aria-busy={busy || rechecking}>
      <header className="coordinator__header">
        <span className="coordinator__product">Velmora</span>
        <span className={`vl-badge vl-badge--${badge.tone} coordinator__status`}>
          <span className="vl-dot" aria-hidden="true" />
          {t(badge.key)}
        </span>
      </header>

      <div className="coordinator__body">
        {/* First, where the window opens at start: an interrupted recording waits for a decision. */}
        <RecoveryNotice client={recovery} />
        <h1 className="coordinator__title">{title}</h1>
        <p className="coordinator__description" id="coordinator-description">
          {description}
        </p>

        {/* Its advice, that capture remains available below, holds only where it does. */}
        {!shortcutsWorking && !limit ? <p className="vl-alert vl-alert--warning coordinator__notice">{t('coordinator.shortcutConflict')}</p> : null}

        <div className="coordinator__rows">
          <PermissionRow
            row={screen}
            icon={<ScreenGlyph />}
            title={t('coordinator.screenRecordingTitle')}
            description={t('coordinator.screenRecordingDescription')}
            authorizeLabel={t('coordinator.authorizeScreenRecording')}
            required
            pending={pendingFor('screen')}
            disabled={busy}
            onRequest={() => rows.request('screen')}
            onSettings={() => rows.openSettings('screen')}
            unavailable={limit && !screenshotsGranted ? t(limit.row) : null}
            asksFirst={portalAsks && !limit ? t('coordinator.waylandPortalAsks') : null}
            note={screenshotsGranted && limit ? t(limit.row) : null}
          />
          <PermissionRow
            row={accessibility}
            icon={<ElementGlyph />}
            title={t('coordinator.accessibilityTitle')}
            description={t('coordinator.accessibilityDescription')}
            authorizeLabel={t('coordinator.authorizeAccessibility')}
            pending={pendingFor('accessibility')}
            disabled={busy}
            onRequest={() => rows.request('accessibility')}
            onSettings={() => rows.openSettings('accessibility')}
          />
        </div>

        {/* Where the desktop asks at first use, nothing is refused yet that a re-check or a restart could find. */}
        {!limit && !portalAsks && (screen.phase === 'denied' || screen.phase === 'restricted' || screen.phase === 'waiting') ? (
          <div className="coordinator__hint">
            <p>{t('coordinator.alreadyGrantedHint')}</p>
            {relaunchButton}
          </div>
        ) : null}

        {accessibility.phase === 'restartRequired' ? (
          <div className="coordinator__hint" role="status">
            <p>{t('coordinator.accessibilityRestartDescription')}</p>
            {relaunchButton}
          </div>
        ) : null}

        {error && !(limit && isSessionRefusal(error)) ? (
          <p className="coordinator__error" role="alert">
            {error.message}
          </p>
        ) : null}

      </div>

      <footer className="coordinator__footer">
        <div className="coordinator__actions">
          <button
            ref={recheckButton}
            type="button"
            className="vl-btn vl-btn--ghost coordinator__recheck"
            disabled={busy || rechecking}
            data-rechecking={rechecking || undefined}
            onClick={(event) => {
              recheckHadFocus.current = document.activeElement === event.currentTarget;
              rows.refresh();
            }}
          >
            <EditorIcon name="rotate" />
            {t('coordinator.recheck')}
          </button>
          {primary}
          {!busy ? (
            <MoreMenu
              open={moreOpen}
              onOpenChange={onMoreChange}
              onHistory={() => void client.showHistory().catch(ignore)}
              onSettings={() => void client.showSettings().catch(ignore)}
            />
          ) : null}
        </div>
        <p className="coordinator__privacy">
          <PrivacyGlyph />
          {t('coordinator.privacy')}
        </p>
      </footer>
    </main>
  );
}

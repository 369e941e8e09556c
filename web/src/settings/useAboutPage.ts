// The About & support page's state. It lives in the settings window's view so
// that the window's load and save can hand it the lifecycle status, and so
// that an export's result can use the window's banners.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Translate } from '../i18n';
import type { DiagnosticsSummary } from '../shared/types';
import type { LifecycleClient, LifecycleStatus } from './lifecycleClient';
import { errorMessageOr } from './saveErrors';
import {
  PLACEHOLDER_STATUS,
  checkFailed,
  checking,
  diagnosticsFileName,
  installFailed,
  installing,
  shouldCheckAutomatically,
  withProgress,
} from './updateStatus';

export type AboutDiagnosticsClient = {
  summary(): Promise<DiagnosticsSummary>;
  chooseExportDestination(defaultPath: string): Promise<string | null>;
  export(destination: string): Promise<unknown>;
};

export type AboutPageOptions = {
  lifecycleClient: LifecycleClient;
  diagnosticsClient: AboutDiagnosticsClient;
  checkRequestedByRoute: boolean;
  now: () => Date;
  t: Translate;
  /** The window's banners. */
  setError: (text: string | null) => void;
  setSuccess: (text: string | null) => void;
  /** Selects the Updates section when the shell asks for a check. */
  showUpdates: () => void;
};

export type AboutPage = ReturnType<typeof useAboutPage>;

export function useAboutPage(options: AboutPageOptions) {
  const [status, setStatus] = useState<LifecycleStatus>(PLACEHOLDER_STATUS);
  const [actionRunning, setActionRunning] = useState(false);
  const [summary, setSummary] = useState<DiagnosticsSummary | null>(null);
  const [exportRunning, setExportRunning] = useState(false);
  const routeRequestPending = useRef(options.checkRequestedByRoute);
  const mounted = useRef(true);
  // Handlers registered once read the newest options through this.
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = useCallback(async () => {
    const { lifecycleClient, t } = latest.current;
    setActionRunning(true);
    setStatus((shown) => checking(shown));
    try {
      const answered = await lifecycleClient.checkForUpdates();
      if (mounted.current) setStatus(answered);
    } catch (error) {
      if (mounted.current) setStatus((shown) => checkFailed(shown, errorMessageOr(error, t('settings.updateCheckFailed'))));
    } finally {
      if (mounted.current) setActionRunning(false);
    }
  }, []);

  const install = useCallback(async () => {
    const { lifecycleClient, t } = latest.current;
    setActionRunning(true);
    setStatus((shown) => installing(shown));
    try {
      const answered = await lifecycleClient.installUpdate(true);
      if (mounted.current) setStatus(answered);
    } catch (error) {
      const fresh = await lifecycleClient.status().catch(() => null);
      if (mounted.current) {
        const message = fresh?.errorMessage || errorMessageOr(error, t('settings.installFailed'));
        setStatus((shown) => installFailed(fresh ?? shown, message));
      }
    } finally {
      if (mounted.current) setActionRunning(false);
    }
  }, []);

  /** After each successful load of the window: show what was read, then maybe check on its own. */
  const loaded = useCallback(
    (read: LifecycleStatus | null, readSummary: DiagnosticsSummary | null, automaticChecks: boolean) => {
      if (read) setStatus(read);
      if (readSummary) setSummary(readSummary);
      if (shouldCheckAutomatically(read, routeRequestPending.current, automaticChecks)) {
        routeRequestPending.current = false;
        void check();
      }
    },
    [check],
  );

  /** After a save: the login item may have changed. */
  const refreshStatus = useCallback(() => {
    latest.current.lifecycleClient.status().then(
      (read) => mounted.current && setStatus(read),
      () => {},
    );
  }, []);

  useEffect(() => {
    const { lifecycleClient } = latest.current;
    let active = true;
    const stops: (() => void)[] = [];
    const keep = (subscription: Promise<() => void>) =>
      subscription.then(
        (stop) => (active ? stops.push(stop) : stop()),
        () => {},
      );
    keep(lifecycleClient.onUpdateProgress((progress) => setStatus((shown) => withProgress(shown, progress))));
    keep(
      lifecycleClient.onCheckRequested(() => {
        latest.current.showUpdates();
        void check();
      }),
    );
    return () => {
      active = false;
      stops.forEach((stop) => stop());
    };
  }, [check]);

  const exportDiagnostics = useCallback(async () => {
    const { diagnosticsClient, now, t, setError, setSuccess } = latest.current;
    setExportRunning(true);
    try {
      const destination = await diagnosticsClient.chooseExportDestination(diagnosticsFileName(now()));
      if (destination === null) return;
      setError(null);
      setSuccess(null);
      await diagnosticsClient.export(destination);
      const fresh = await diagnosticsClient.summary().catch(() => null);
      if (!mounted.current) return;
      if (fresh) setSummary(fresh);
      setSuccess(t('settings.diagnosticsExported'));
    } catch (error) {
      if (mounted.current) setError(errorMessageOr(error, t('settings.diagnosticsExportError')));
    } finally {
      if (mounted.current) setExportRunning(false);
    }
  }, []);

  return { status, actionRunning, summary, exportRunning, check, install, loaded, refreshStatus, exportDiagnostics };
}

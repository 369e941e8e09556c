// The capture overlay page of one display: loads what the overlay needs, shows
// why it cannot run when it cannot, and always tells the native side when the
// window may be shown, so a capture never waits on a page that failed.
import { useCallback, useEffect, useRef, useState, type ReactElement } from 'react';
import { useI18n } from '../i18n';
import { recordingClient as sharedRecordingClient, settingsClient as defaultSettingsClient } from '../shared/clients';
import type { LaunchIntent } from './launchIntent';
import type { InputDevices } from './recording/checkRecordingInputs';
import type { RecordingPreflightClient } from './recording/useRecordingPreflight';
import { normalizeCommandError } from '../shared/commandError';
import type { AppSettings } from '../shared/types';
import {
  captureClient as defaultCaptureClient,
  captureOutputClient,
  type CaptureClient,
  type CaptureOutputClient,
  type DesktopCapabilities,
} from './captureClient';
import { CaptureOverlay } from './CaptureOverlay';
import { scrollCaptureClient as defaultScrollCaptureClient, type ScrollCaptureClient } from './scrollCaptureClient';
import type { CaptureContextPayload } from './types';
import './capture.css';

export const LOCAL_CAPTURE_SESSION = 'local-capture-session';
const REFRESH_THROTTLE_MS = 350;

export type OverlaySettingsClient = Pick<typeof defaultSettingsClient, 'get' | 'save' | 'onUpdated'>;

export type CaptureOverlayAppProps = {
  displayId: string;
  captureSessionId?: string | null;
  client?: CaptureClient;
  settingsClient?: OverlaySettingsClient;
  scrollCaptureClient?: ScrollCaptureClient;
  /** Ends a capture from the editor and the text capture view. */
  outputClient?: CaptureOutputClient;
  recordingClient?: RecordingPreflightClient;
  initialWorkflow?: 'screenshot' | 'recording';
  initialTextCapture?: boolean;
  launchIntent?: LaunchIntent;
  forceFrozenFrame?: boolean;
  opaqueWindow?: boolean;
  /** The window is a layer surface over its output (wlr-layer-shell desktops). */
  layerSurface?: boolean;
  initialDisplayId?: string | null;
};

type Loaded = { context: CaptureContextPayload; settings: AppSettings; capabilities: DesktopCapabilities };

export type RefreshContext = (force?: boolean) => Promise<CaptureContextPayload | undefined>;
export type PersistSettings = (update: (settings: AppSettings) => AppSettings) => Promise<AppSettings>;

function OverlayMessage({ message, onClose }: { message: string; onClose: () => void }): ReactElement {
  const { t } = useI18n();
  return (
    <main className="capture-overlay capture-overlay--message" data-view="capture">
      <div className="capture-overlay__message" role="alert">
        <p>{message}</p>
        <button type="button" className="vl-btn vl-btn--primary" onClick={onClose}>
          {t('capture.close')}
        </button>
      </div>
    </main>
  );
}

export function CaptureOverlayApp(props: CaptureOverlayAppProps): ReactElement {
  const { t } = useI18n();
  const client = props.client ?? defaultCaptureClient;
  const [recordingPreflightClient] = useState<RecordingPreflightClient>(
    () =>
      props.recordingClient ?? {
        ...sharedRecordingClient,
        inputDevices: () => sharedRecordingClient.inputDevices() as Promise<InputDevices>,
        closeCaptureOverlays: () => client.closeCaptureOverlays(),
      },
  );
  const settingsClient = props.settingsClient ?? defaultSettingsClient;
  const captureSessionId = props.captureSessionId || LOCAL_CAPTURE_SESSION;
  const workflow = props.initialWorkflow ?? 'screenshot';
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const mounted = useRef(true);
  const refreshing = useRef<Promise<CaptureContextPayload | undefined> | null>(null);
  const lastRefreshAt = useRef(0);
  const readySent = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    Promise.all([client.activeCaptureContext(), settingsClient.get(), client.desktopCapabilities()]).then(
      ([context, settings, capabilities]) => {
        if (!mounted.current) return;
        lastRefreshAt.current = performance.now();
        setLoaded({ context, settings, capabilities });
      },
      (error: unknown) => {
        if (mounted.current) setFailure(normalizeCommandError(error).message);
      },
    );
  }, [client, settingsClient]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    settingsClient
      .onUpdated(() => {
        settingsClient.get().then(
          (settings) => {
            if (live) setLoaded((current) => (current ? { ...current, settings } : current));
          },
          () => {},
        );
      })
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else unlisten();
        },
        () => {},
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [settingsClient]);

  const refreshContext = useCallback<RefreshContext>(
    (force = false) => {
      if (refreshing.current) return refreshing.current;
      if (!force && performance.now() - lastRefreshAt.current < REFRESH_THROTTLE_MS) return Promise.resolve(undefined);
      lastRefreshAt.current = performance.now();
      const request = client.refreshCaptureContext().then(
        (context) => {
          if (mounted.current) setLoaded((current) => (current ? { ...current, context } : current));
          return context;
        },
        () => undefined,
      );
      refreshing.current = request.finally(() => {
        refreshing.current = null;
      });
      return refreshing.current;
    },
    [client],
  );

  const persistSettings = useCallback<PersistSettings>(
    async (update) => {
      const current = await settingsClient.get();
      const saved = await settingsClient.save(update(current));
      if (mounted.current) setLoaded((state) => (state ? { ...state, settings: saved } : state));
      return saved;
    },
    [settingsClient],
  );

  const display = loaded?.context.displays.find((d) => d.id === props.displayId) ?? null;
  const message =
    failure ??
    (!loaded
      ? null
      : workflow === 'recording' && !loaded.capabilities.recording
        ? t('capture.recordingUnavailable')
        : !display
          ? t('capture.displayUnavailable')
          : null);

  useEffect(() => {
    if (message === null || readySent.current) return;
    readySent.current = true;
    client.captureOverlayReady(captureSessionId, props.displayId).catch(() => {});
  }, [message, client, captureSessionId, props.displayId]);

  const close = () => {
    client.closeCaptureOverlays().catch(() => {});
  };

  if (message !== null) return <OverlayMessage message={message} onClose={close} />;
  if (!loaded || !display) {
    return (
      <main className="capture-overlay capture-overlay--loading" data-view="capture">
        <p role="status">{t('capture.loadingTargets')}</p>
      </main>
    );
  }
  return (
    <CaptureOverlay
      displayId={props.displayId}
      captureSessionId={captureSessionId}
      client={client}
      context={loaded.context}
      display={display}
      settings={loaded.settings}
      capabilities={loaded.capabilities}
      refreshContext={refreshContext}
      persistSettings={persistSettings}
      initialWorkflow={workflow}
      textCapture={props.initialTextCapture ?? false}
      launchIntent={props.launchIntent ?? { kind: 'default' }}
      forceFrozenFrame={props.forceFrozenFrame ?? false}
      opaqueWindow={props.opaqueWindow ?? false}
      layerSurface={props.layerSurface ?? false}
      initialDisplayId={props.initialDisplayId ?? null}
      scrollCaptureClient={props.scrollCaptureClient ?? defaultScrollCaptureClient}
      outputClient={props.outputClient ?? captureOutputClient}
      recordingClient={recordingPreflightClient}
    />
  );
}

export default CaptureOverlayApp;

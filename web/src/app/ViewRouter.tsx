import { useI18n } from '../i18n';
import { PrewarmRoute } from './PrewarmRoute';
import { parseRoute } from './routes';
import {
  CaptureOverlayApp,
  CoordinatorApp,
  HistoryApp,
  HistoryEditorApp,
  PinApp,
  RecordingBorder,
  RecordingControlApp,
  ScrollCaptureApp,
  SettingsApp,
} from './views';

/**
 * Renders the view of the query string `search`. `onActivate` receives the
 * capture route that takes a prewarmed window over.
 */
export function ViewRouter({ search, onActivate }: { search: string; onActivate: (route: string) => void }) {
  const { t } = useI18n();
  const route = parseRoute(search);
  switch (route.kind) {
    case 'prewarm':
      return <PrewarmRoute onActivate={onActivate} />;
    case 'recording-control':
      return <RecordingControlApp />;
    case 'recording-border':
      return <RecordingBorder />;
    case 'capture':
      return <CaptureOverlayApp {...route.props} />;
    case 'scroll-capture':
      return <ScrollCaptureApp sessionId={route.sessionId} />;
    case 'history':
      return <HistoryApp quick={route.quick} />;
    case 'settings':
      return <SettingsApp />;
    case 'history-editor':
      return <HistoryEditorApp historyId={route.historyId} />;
    case 'pin':
      return <PinApp historyId={route.historyId} />;
    case 'coordinator':
      return <CoordinatorApp />;
    case 'error':
      return (
        <main className="route-error" role="alert">
          {t(route.message)}
        </main>
      );
  }
}

import Mail from 'lucide-react/icons/mail';
import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { invoke } from '../shared/bridge';
import { SettingsCard, SwitchField } from './fields';
import type { PageProps } from './pageProps';
import { statusLine, updateButtons } from './updateStatus';
import type { AboutPage as AboutState } from './useAboutPage';

/** The address feedback goes to; the build may set its own. */
export const SUPPORT_EMAIL: string = import.meta.env.VITE_VELMORA_SUPPORT_EMAIL || 'support@velmora.app';

export const openFeedbackEmail = () => invoke<null>('open_feedback_email');

function Feedback() {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const inFlight = useRef(false);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  const send = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setFailed(false);
    try {
      await openFeedbackEmail();
    } catch {
      if (shown.current) setFailed(true);
    } finally {
      inFlight.current = false;
      if (shown.current) setBusy(false);
    }
  };
  return (
    <SettingsCard title={t('support.title')} description={<span className="settings-selectable">{SUPPORT_EMAIL}</span>} destination="support">
      <div className="settings-actions settings-field--wide">
        <button type="button" className="vl-btn vl-btn--secondary" onClick={() => void send()}>
          <Mail aria-hidden="true" size={16} />
          {t('support.emailFeedback')}
        </button>
        {busy && <p role="status">{t('support.openingEmail')}</p>}
        {failed && <p role="alert">{t('support.emailOpenFailed', { email: SUPPORT_EMAIL })}</p>}
      </div>
    </SettingsCard>
  );
}

export function AboutPage({ settings, edit, about }: PageProps & { about: AboutState }) {
  const { t, language } = useI18n();
  const { status, actionRunning, summary, exportRunning } = about;
  const line = statusLine(status);
  const buttons = updateButtons(status, actionRunning);
  return (
    <>
      <Feedback />
      <SettingsCard title={t('settings.section.updates')} description={t('settings.updatesDescription')} destination="updates">
        <SwitchField
          label={t('settings.autoUpdates')}
          checked={settings.automaticallyCheckForUpdates === true}
          onChange={(automaticallyCheckForUpdates) => edit((s) => ({ ...s, automaticallyCheckForUpdates }))}
        />
        <div className="settings-updates settings-field--wide">
          <p>{t('settings.version', { version: status.currentVersion })}</p>
          <p className="settings-updates__status">{'text' in line ? line.text : t(line.key, line.values)}</p>
          {status.notes !== null && <p className="settings-updates__notes">{status.notes}</p>}
          {status.progressPercent !== null && <progress max={100} value={status.progressPercent} aria-label={t('settings.progress')} />}
          {status.lastCheckedAtMs !== null && (
            <p className="settings-note">
              {t('settings.lastChecked', {
                date: new Date(status.lastCheckedAtMs).toLocaleString(language),
              })}
            </p>
          )}
          <div className="settings-actions">
            {buttons.check && (
              <button
                type="button"
                className="vl-btn vl-btn--secondary"
                aria-label={t('settings.checkForUpdates')}
                disabled={buttons.check.disabled}
                onClick={() => void about.check()}
              >
                {t(buttons.check.labelKey)}
              </button>
            )}
            {buttons.primary && (
              <button type="button" className="vl-btn vl-btn--primary" disabled={buttons.primary.disabled} onClick={() => void about.install()}>
                {t(buttons.primary.labelKey)}
              </button>
            )}
          </div>
        </div>
      </SettingsCard>
      <SettingsCard title={t('settings.section.diagnostics')} description={t('settings.diagnosticsDescription')} destination="diagnostics">
        <div className="settings-diagnostics settings-field--wide">
          <p>
            {summary
              ? t('settings.diagnosticsSummary', { count: summary.eventCount, operations: summary.operations.length })
              : t('settings.diagnosticsUnavailable')}
          </p>
          <p className="settings-note">{t('settings.diagnosticsPrivacy')}</p>
          <button type="button" className="vl-btn vl-btn--secondary" disabled={exportRunning} onClick={() => void about.exportDiagnostics()}>
            {t(exportRunning ? 'settings.exportingDiagnostics' : 'settings.exportDiagnostics')}
          </button>
        </div>
      </SettingsCard>
    </>
  );
}

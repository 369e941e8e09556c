import { useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { invoke } from '../shared/bridge';
import { shortcutLabel } from '../shared/format';
import { EditorIcon } from '../shared/widgets';
import { SettingsCard } from './fields';
import type { PageProps } from './pageProps';
import { AUTOMATION_LINKS, SHORTCUT_ACTIONS } from './settingsDocument';
import { captureShortcut, isLogoKey } from './shortcutCapture';

export const copyAutomationUrl = (url: string) => invoke<null>('copy_automation_url', { url });

type CopyState = 'idle' | 'working' | 'copied' | 'failed';

function AutomationLinks() {
  const { t } = useI18n();
  const [state, setState] = useState<CopyState>('idle');
  const running = useRef(false);
  const copy = async (url: string) => {
    if (running.current) return;
    running.current = true;
    setState('working');
    try {
      await copyAutomationUrl(url);
      setState('copied');
    } catch {
      setState('failed');
    } finally {
      running.current = false;
    }
  };
  return (
    <div className="settings-links settings-field--wide">
      <h3>{t('delivery.automation')}</h3>
      <ul>
        {AUTOMATION_LINKS.map(({ labelKey, url }) => {
          const action = t(labelKey);
          return (
            <li key={url} className="settings-links__row">
              <span>{action}</span>
              <code>{url}</code>
              <button
                type="button"
                className="vl-icon-btn"
                title={t('delivery.copyAction', { action })}
                aria-label={t('delivery.copyAction', { action })}
                disabled={state === 'working'}
                onClick={() => void copy(url)}
              >
                <EditorIcon name="copy" />
              </button>
            </li>
          );
        })}
      </ul>
      {state === 'working' && <p role="status">{t('settings.working')}</p>}
      {state === 'copied' && <p role="status">{t('editor.copied')}</p>}
      {state === 'failed' && <p role="alert">{t('delivery.failed')}</p>}
    </div>
  );
}

export function ShortcutsPage({ settings, edit }: PageProps) {
  const { t } = useI18n();
  // Whether the logo key is down, from its own key events (see isLogoKey).
  const logoHeld = useRef(false);
  return (
    <SettingsCard title={t('settings.section.shortcuts')} description={t('settings.shortcutsDescription')}>
      <AutomationLinks />
      {SHORTCUT_ACTIONS.map(({ action, labelKey }) => {
        const label = t(labelKey);
        const accelerator = settings.shortcuts?.[action];
        const set = typeof accelerator === 'string' && accelerator !== '';
        const store = (value: string | null) => edit((s) => ({ ...s, shortcuts: { ...(s.shortcuts ?? {}), [action]: value } }));
        return (
          <div key={action} className="settings-shortcut settings-field--wide">
            <label htmlFor={`shortcut-${action}`}>{label}</label>
            <input
              id={`shortcut-${action}`}
              className="vl-input"
              readOnly
              aria-label={t('settings.shortcutAria', { label })}
              placeholder={t('settings.pressShortcut')}
              value={set ? shortcutLabel(accelerator) : ''}
              onKeyDown={(event) => {
                if (isLogoKey(event.key)) logoHeld.current = true;
                const native = event.nativeEvent;
                const outcome = captureShortcut({
                  key: native.key,
                  keyCode: native.keyCode,
                  isComposing: native.isComposing,
                  altKey: native.altKey,
                  metaKey: native.metaKey || logoHeld.current,
                  ctrlKey: native.ctrlKey,
                  shiftKey: native.shiftKey,
                });
                if (outcome.kind === 'pass') return;
                event.preventDefault();
                if (outcome.kind === 'record') store(outcome.accelerator);
              }}
              onKeyUp={(event) => {
                if (isLogoKey(event.key)) logoHeld.current = false;
              }}
              onBlur={() => {
                logoHeld.current = false;
              }}
            />
            {set && (
              <button
                type="button"
                className="vl-btn vl-btn--secondary vl-btn--sm"
                aria-label={t('settings.clearShortcutAria', { label })}
                onClick={() => store(null)}
              >
                {t('settings.clear')}
              </button>
            )}
          </div>
        );
      })}
    </SettingsCard>
  );
}

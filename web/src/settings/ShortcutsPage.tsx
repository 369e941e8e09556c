import { useEffect, useId, useRef, useState } from 'react';
import { useI18n, type MessageKey } from '../i18n';
import { invoke, type UnlistenFn } from '../shared/bridge';
import { appClient } from '../shared/clients';
import { shortcutLabel } from '../shared/format';
import type { GlobalShortcutBindings } from '../shared/types';
import { EditorIcon } from '../shared/widgets';
import { SettingsCard } from './fields';
import type { PageProps } from './pageProps';
import { AUTOMATION_LINKS, SHORTCUT_ACTIONS, SHORTCUT_LINKS, shortcutCommand, type ShortcutAction } from './settingsDocument';
import { captureShortcut, isLogoKey } from './shortcutCapture';

export const copyAutomationUrl = (url: string) => invoke<null>('copy_automation_url', { url });

type CopyState = 'idle' | 'working' | 'copied' | 'failed';

// One copy at a time for the whole page; `text` is the last one asked for, so
// its outcome shows beside the button that asked.
function useCopy() {
  const [state, setState] = useState<CopyState>('idle');
  const [text, setText] = useState<string | null>(null);
  const running = useRef(false);
  const copy = async (wanted: string) => {
    if (running.current) return;
    running.current = true;
    setText(wanted);
    setState('working');
    try {
      await copyAutomationUrl(wanted);
      setState('copied');
    } catch {
      setState('failed');
    } finally {
      running.current = false;
    }
  };
  return { state, text, copy };
}

type Copy = ReturnType<typeof useCopy>;

function CopyButton({ text, label, copy }: { text: string; label: string; copy: Copy }) {
  return (
    <button
      type="button"
      className="vl-icon-btn"
      title={label}
      aria-label={label}
      disabled={copy.state === 'working'}
      onClick={() => void copy.copy(text)}
    >
      <EditorIcon name="copy" />
    </button>
  );
}

function CopyStatus({ state }: { state: CopyState }) {
  const { t } = useI18n();
  if (state === 'working') return <p role="status">{t('settings.working')}</p>;
  if (state === 'copied') return <p role="status">{t('editor.copied')}</p>;
  if (state === 'failed') return <p role="alert">{t('delivery.failed')}</p>;
  return null;
}

function AutomationLinks({ copy }: { copy: Copy }) {
  const { t } = useI18n();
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
              <CopyButton text={url} label={t('delivery.copyAction', { action })} copy={copy} />
            </li>
          );
        })}
      </ul>
      {copy.text?.startsWith('velmora://') && <CopyStatus state={copy.state} />}
    </div>
  );
}

// How this session's global shortcuts are set: recorded here and grabbed (X11,
// and while the capabilities are unknown), bound through the desktop portal,
// whose desktop assigns the keys, or bound in the desktop's keyboard settings
// to the commands the page lists.
type ShortcutMode = { kind: 'record' } | { kind: 'commands' } | { kind: 'portal'; bindings: GlobalShortcutBindings };

function useShortcutMode(): ShortcutMode {
  const [mode, setMode] = useState<ShortcutMode>({ kind: 'record' });
  useEffect(() => {
    let live = true;
    let unlisten: UnlistenFn | null = null;
    const show = (bindings: GlobalShortcutBindings) => {
      if (live) setMode(bindings.phase === 'absent' ? { kind: 'commands' } : { kind: 'portal', bindings });
    };
    const follow = async () => {
      const capabilities = await appClient.desktopCapabilities();
      if (!live || capabilities?.globalShortcuts !== false) return;
      setMode({ kind: 'commands' });
      // Subscribed before the read, so no answer of the desktop falls between them.
      const stop = await appClient.onGlobalShortcutBindings(show).catch(() => null);
      if (!live) {
        stop?.();
        return;
      }
      unlisten = stop;
      show(await appClient.globalShortcutBindings());
    };
    follow().catch(() => {});
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);
  return mode;
}

function descriptionKey(mode: ShortcutMode): MessageKey {
  if (mode.kind === 'record') return 'settings.shortcutsDescription';
  if (mode.kind === 'commands') return 'settings.shortcutsCommandsDescription';
  if (mode.bindings.phase === 'cancelled') return 'settings.shortcutsPortalCancelled';
  if (mode.bindings.phase === 'refused') return 'settings.shortcutsPortalRefused';
  return 'settings.shortcutsPortalDescription';
}

// The desktop holds the shortcuts (or is being asked to): its keys rule.
const portalRules = (mode: ShortcutMode) =>
  mode.kind === 'portal' && (mode.bindings.phase === 'bound' || mode.bindings.phase === 'binding');

// What a desktop's keyboard settings should run for one action, or that there is nothing to bind.
function ShortcutCommand({ action, label, copy }: { action: ShortcutAction; label: string; copy: Copy }) {
  const { t } = useI18n();
  const url = SHORTCUT_LINKS[action];
  if (!url) return <p className="settings-shortcut__command settings-note">{t('settings.shortcutNoCommand')}</p>;
  const command = shortcutCommand(url);
  return (
    <div className="settings-shortcut__command">
      <code className="settings-selectable">{command}</code>
      <CopyButton text={command} label={t('settings.copyShortcutCommand', { action: label })} copy={copy} />
      {copy.text === command && <CopyStatus state={copy.state} />}
    </div>
  );
}

export function ShortcutsPage({ settings, edit }: PageProps) {
  const { t } = useI18n();
  // Whether the logo key is down, from its own key events (see isLogoKey).
  const logoHeld = useRef(false);
  const copy = useCopy();
  const mode = useShortcutMode();
  const global = mode.kind === 'record';
  const rules = portalRules(mode);
  const bound = mode.kind === 'portal' && mode.bindings.phase === 'bound' ? mode.bindings.triggers : null;
  const reasonId = useId();
  return (
    <SettingsCard title={t('settings.section.shortcuts')} description={t(descriptionKey(mode))}>
      {!global && (
        <p id={reasonId} className="settings-note settings-field--wide">
          {t(rules ? 'settings.shortcutPortalRules' : 'settings.shortcutRecorderUnavailable')}
        </p>
      )}
      {mode.kind === 'portal' && mode.bindings.phase === 'binding' && (
        <p role="status" className="settings-note settings-field--wide">
          {t('settings.shortcutsPortalBinding')}
        </p>
      )}
      <AutomationLinks copy={copy} />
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
              disabled={!global}
              aria-describedby={global ? undefined : reasonId}
              aria-label={t('settings.shortcutAria', { label })}
              placeholder={global ? t('settings.pressShortcut') : undefined}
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
                disabled={!global}
                aria-describedby={global ? undefined : reasonId}
                onClick={() => {
                  store(null);
                  // The button goes with the shortcut: the keyboard stays on the row.
                  document.getElementById(`shortcut-${action}`)?.focus();
                }}
              >
                {t('settings.clear')}
              </button>
            )}
            {bound && (
              <p className="settings-shortcut__command settings-note">
                {bound[action] ? t('settings.shortcutAssigned', { trigger: bound[action] }) : t('settings.shortcutNotAssigned')}
              </p>
            )}
            {!global && !rules && <ShortcutCommand action={action} label={label} copy={copy} />}
          </div>
        );
      })}
    </SettingsCard>
  );
}

// Turns a key press in a shortcut field into an accelerator ("Control+Shift+K").
// Only chords whose key the accelerator grammar can name are recorded; a
// modifier that changes the typed character (Shift+4 gives "$") records nothing.

export type ShortcutKeyEvent = Pick<
  KeyboardEvent,
  'key' | 'keyCode' | 'isComposing' | 'altKey' | 'metaKey' | 'ctrlKey' | 'shiftKey'
>;

/**
 * `pass`: leave the key to the browser (text composition, Tab moving focus);
 * `swallow`: suppress it and record nothing; otherwise the accelerator to store.
 */
export type ShortcutCapture = { kind: 'pass' } | { kind: 'swallow' } | { kind: 'record'; accelerator: string };

const MODIFIER_KEYS: readonly string[] = ['Alt', 'AltGraph', 'Control', 'Meta', 'OS', 'Shift', 'Super', 'Hyper'];

const NAMED_KEYS: Readonly<Record<string, string>> = {
  ' ': 'Space',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  Enter: 'Enter',
  Escape: 'Escape',
};

function keyPart(key: string): string | null {
  if (/^[A-Za-z0-9]$/.test(key)) return key.toUpperCase();
  if (Object.hasOwn(NAMED_KEYS, key)) return NAMED_KEYS[key] ?? null;
  const f = /^[Ff]([1-9]|1[0-9]|2[0-4])$/.exec(key);
  return f ? `F${f[1]}` : null;
}

/** The logo key's own press and release, which a field follows to know it is held. */
export const isLogoKey = (key: string): boolean => key === 'Super' || key === 'OS' || key === 'Meta' || key === 'Hyper';

export function captureShortcut(event: ShortcutKeyEvent): ShortcutCapture {
  // 229 is what engines report for a key that an input method is consuming.
  if (event.isComposing || event.keyCode === 229) return { kind: 'pass' };
  if (event.key === 'Tab') return { kind: 'pass' };
  if (MODIFIER_KEYS.includes(event.key)) return { kind: 'swallow' };
  // The Super (logo) key is stored under the accelerator grammar's own name
  // for that key. WebKitGTK does not set the meta flag while it is held, so the
  // field tracks the key itself (`isLogoKey`) and passes it in as `metaKey`.
  const modifiers = [
    event.altKey && 'Alt',
    event.metaKey && 'Command',
    event.ctrlKey && 'Control',
    event.shiftKey && 'Shift',
  ].filter((m): m is string => typeof m === 'string');
  if (modifiers.length === 0) return { kind: 'swallow' };
  const key = keyPart(event.key);
  if (!key) return { kind: 'swallow' };
  return { kind: 'record', accelerator: [...modifiers, key].join('+') };
}

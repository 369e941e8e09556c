import { fileNamePatternError, fileNamePreview, validateSettings } from './validation';
import { saveErrorText } from './saveErrors';
import { pageOf, readSettingsRoute, sectionFromText, tabAfterKey } from './sections';
import { captureShortcut, type ShortcutKeyEvent } from './shortcutCapture';
import { translate } from '../i18n';
import type { SettingsDocument } from './settingsDocument';

const t = (key: Parameters<typeof translate>[1], values?: Parameters<typeof translate>[2]) => translate('en', key, values);

const base: SettingsDocument = {
  theme: 'system',
  language: 'en',
  fileNamePattern: 'velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}',
  shortcuts: { capture: 'Control+Shift+A', record: null },
  recordingPresets: [],
  activeRecordingPresetId: null,
};

describe('file name pattern rule', () => {
  const unsafe = 'The filename pattern must be a safe local filename.';
  const unmatched = 'The filename pattern contains an unmatched brace.';
  const unsupported = 'The filename pattern contains an unsupported token.';
  it.each<[string, string | null]>([
    ['velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}', null],
    ['shot {counter}', null],
    ['x'.repeat(240), null],
    ['é'.repeat(240), null],
    ['x'.repeat(241), unsafe],
    ['', unsafe],
    ['.', unsafe],
    ['a..b', unsafe],
    ['a/b', unsafe],
    ['a\\b', unsafe],
    ['a:b', unsafe],
    ['a\0b', unsafe],
    ['a}b', unmatched],
    ['{yyyy}}', unmatched],
    ['x{date}', unsupported],
    ['x{yyyy', unsupported],
    ['x{}', unsupported],
    ['{YYYY}', unsupported],
  ])('%j', (pattern, expected) => {
    const key = fileNamePatternError(pattern);
    expect(key === null ? null : t(key)).toBe(expected);
  });
});

describe('validation order', () => {
  const preset = (id: string, name: string) => ({ id, name, settings: {} });
  it.each<[string, Partial<SettingsDocument>, string | null]>([
    ['a valid document', {}, null],
    ['a bad pattern wins over a duplicate', { fileNamePattern: 'a..b', shortcuts: { capture: 'Alt+A', record: 'Alt+A' } }, 'The filename pattern must be a safe local filename.'],
    ['a duplicate shortcut', { shortcuts: { capture: 'Control+Shift+K', record: 'Control+Shift+K' } }, 'Shortcut “Control+Shift+K” is already assigned to another action.'],
    ['the same chord for a cleared action is no duplicate', { shortcuts: { capture: 'Alt+A', record: null, stopRecording: null } }, null],
    ['17 presets', { recordingPresets: Array.from({ length: 17 }, (_, i) => preset(`id-${i}`, `P${i}`)) }, 'A maximum of 16 recording presets is supported.'],
    ['a name with a leading space', { recordingPresets: [preset('a', ' P')] }, 'Every recording preset needs a unique ID and a name without leading or trailing spaces.'],
    ['a blank name', { recordingPresets: [preset('a', '   ')] }, 'Every recording preset needs a unique ID and a name without leading or trailing spaces.'],
    ['a 65-character name', { recordingPresets: [preset('a', 'n'.repeat(65))] }, 'Every recording preset needs a unique ID and a name without leading or trailing spaces.'],
    ['a repeated id', { recordingPresets: [preset('a', 'One'), preset('a', 'Two')] }, 'Every recording preset needs a unique ID and a name without leading or trailing spaces.'],
    ['an active id naming no preset', { recordingPresets: [preset('a', 'One')], activeRecordingPresetId: 'b' }, 'The settings contain an invalid value or shortcut conflict.'],
    ['an active id naming a preset', { recordingPresets: [preset('a', 'One')], activeRecordingPresetId: 'a' }, null],
  ])('%s', (_, change, expected) => {
    const message = validateSettings({ ...base, ...change });
    expect(message === null ? null : t(message.key, message.values)).toBe(expected);
  });

  it('names a Super chord in its desktop form', () => {
    const message = validateSettings({ ...base, shortcuts: { capture: 'Command+Shift+A', openHistory: 'Command+Shift+A' } });
    expect(message && t(message.key, message.values)).toBe('Shortcut “Super+Shift+A” is already assigned to another action.');
  });
});

describe('file name preview', () => {
  const now = new Date(2025, 0, 2, 3, 4, 5);
  it.each<[string, string | undefined, string]>([
    ['velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}', 'png', 'velmora-20250102-030405.png'],
    ['shot-{counter}', 'jpeg', 'shot-1.jpg'],
    ['{date}-{constructor}', undefined, '{date}-{constructor}.png'],
  ])('%s as %s', (pattern, format, expected) => {
    expect(fileNamePreview(pattern, format, now)).toBe(expected);
  });
});

describe('save error text', () => {
  const command = (code: string, message = 'native text') => ({ code, message, recoverable: true });
  it.each<[string, unknown, string]>([
    ['shortcutUnavailable', command('shortcutUnavailable'), 'One or more shortcuts are unavailable. Your previous shortcuts are still active.'],
    ['shortcutRestoreFailed', command('shortcutRestoreFailed'), 'Velmora could not restore the previous global shortcuts. Restart Velmora before relying on them.'],
    ['settingsInvalid', command('settingsInvalid'), 'The settings contain an invalid value or shortcut conflict.'],
    ['internal', command('internal'), 'Settings could not be saved.'],
    ['another code keeps its trimmed message', command('historyUnavailable', '  History is busy.  '), 'History is busy.'],
    ['another code with an empty message', command('historyUnavailable', '   '), 'Settings could not be saved.'],
    ['an Error', new Error('Disk full.'), 'Disk full.'],
    ['an empty Error', new Error(''), 'Settings could not be saved.'],
    ['a shell string', 'Command save_app_settings not found', 'Settings could not be saved.'],
  ])('%s', (_, error, expected) => {
    expect(saveErrorText(error, t)).toBe(expected);
  });
});

describe('sections and tabs', () => {
  it.each<[string | null, string, string]>([
    ['appearance', 'appearance', 'behavior'],
    ['other', 'shortcuts', 'shortcuts'],
    ['updates', 'updates', 'about'],
    ['diagnostics', 'diagnostics', 'about'],
    ['storage', 'storage', 'storage'],
    ['nonsense', 'screenshot', 'screenshot'],
    [null, 'screenshot', 'screenshot'],
  ])('section %s', (text, section, page) => {
    expect(sectionFromText(text)).toBe(section);
    expect(pageOf(sectionFromText(text))).toBe(page);
  });

  it('reads the check request of the route', () => {
    expect(readSettingsRoute('?view=settings&section=updates&check=1')).toEqual({ section: 'updates', checkRequested: true });
    expect(readSettingsRoute('?view=settings&check=0')).toEqual({ section: 'screenshot', checkRequested: false });
  });

  it.each<[string, string, string | null]>([
    ['behavior', 'ArrowDown', 'screenshot'],
    ['about', 'ArrowRight', 'behavior'],
    ['behavior', 'ArrowUp', 'about'],
    ['storage', 'ArrowLeft', 'shortcuts'],
    ['recording', 'Home', 'behavior'],
    ['recording', 'End', 'about'],
    ['recording', 'a', null],
  ])('from %s, %s', (page, key, expected) => {
    expect(tabAfterKey(page as never, key)).toBe(expected);
  });
});

describe('shortcut capture', () => {
  const press = (key: string, modifiers: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
    key,
    keyCode: 0,
    isComposing: false,
    altKey: false,
    metaKey: false,
    ctrlKey: false,
    shiftKey: false,
    ...modifiers,
  });
  it.each<[string, ShortcutKeyEvent, string | null]>([
    ['Control+Shift+K', press('K', { ctrlKey: true, shiftKey: true }), 'record:Control+Shift+K'],
    ['Super (meta) with Shift and A', press('A', { metaKey: true, shiftKey: true }), 'record:Command+Shift+A'],
    ['every modifier in fixed order', press('k', { shiftKey: true, ctrlKey: true, metaKey: true, altKey: true }), 'record:Alt+Command+Control+Shift+K'],
    ['Alt with a letter', press('a', { altKey: true }), 'record:Alt+A'],
    ['Alt with F13', press('F13', { altKey: true }), 'record:Alt+F13'],
    ['a lower-case function key', press('f5', { ctrlKey: true }), 'record:Control+F5'],
    ['Control with space', press(' ', { ctrlKey: true }), 'record:Control+Space'],
    ['Control with an arrow', press('ArrowLeft', { ctrlKey: true }), 'record:Control+Left'],
    ['Control with Enter', press('Enter', { ctrlKey: true }), 'record:Control+Enter'],
    ['Control with Escape', press('Escape', { ctrlKey: true }), 'record:Control+Escape'],
    ['Control with a digit', press('4', { ctrlKey: true }), 'record:Control+4'],
    ['Shift alone', press('Shift', { shiftKey: true }), 'swallow'],
    ['Control alone', press('Control', { ctrlKey: true }), 'swallow'],
    ['a letter without a modifier', press('k'), 'swallow'],
    ['Shift+4 types a symbol', press('$', { shiftKey: true }), 'swallow'],
    ['F25 does not exist', press('F25', { ctrlKey: true }), 'swallow'],
    ['a named key outside the grammar', press('Delete', { ctrlKey: true }), 'swallow'],
    ['Tab moves focus', press('Tab', { ctrlKey: true }), 'pass'],
    ['an active composition', press('K', { ctrlKey: true, isComposing: true }), 'pass'],
    ['key code 229', press('Process', { ctrlKey: true, keyCode: 229 }), 'pass'],
  ])('%s', (_, event, expected) => {
    const outcome = captureShortcut(event);
    expect(outcome.kind === 'record' ? `record:${outcome.accelerator}` : outcome.kind).toBe(expected);
  });
});

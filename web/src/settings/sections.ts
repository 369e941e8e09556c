// Which page of the settings window a section id opens. The shell asks for a
// section by id (from the route or an event); pages group one or more sections.

export const SETTINGS_PAGES = ['behavior', 'screenshot', 'recording', 'shortcuts', 'storage', 'about'] as const;
export type SettingsPage = (typeof SETTINGS_PAGES)[number];

export type SettingsSectionId = SettingsPage | 'appearance' | 'updates' | 'diagnostics';

const KNOWN: readonly string[] = [...SETTINGS_PAGES, 'appearance', 'updates', 'diagnostics'];

/** A section id as the route or an event spells it; `other` is the old name of Shortcuts. */
export function sectionFromText(text: string | null | undefined): SettingsSectionId {
  if (text === 'other') return 'shortcuts';
  return text && KNOWN.includes(text) ? (text as SettingsSectionId) : 'screenshot';
}

export function pageOf(section: SettingsSectionId): SettingsPage {
  switch (section) {
    case 'appearance':
      return 'behavior';
    case 'updates':
    case 'diagnostics':
      return 'about';
    default:
      return section;
  }
}

export const tabId = (page: SettingsPage) => `settings-tab-${page}`;
export const panelId = (page: SettingsPage) => `settings-panel-${page}`;

/** The tab a navigation key moves to from `page`, or null for other keys. */
export function tabAfterKey(page: SettingsPage, key: string): SettingsPage | null {
  const index = SETTINGS_PAGES.indexOf(page);
  const count = SETTINGS_PAGES.length;
  switch (key) {
    case 'ArrowRight':
    case 'ArrowDown':
      return SETTINGS_PAGES[(index + 1) % count] ?? null;
    case 'ArrowLeft':
    case 'ArrowUp':
      return SETTINGS_PAGES[(index + count - 1) % count] ?? null;
    case 'Home':
      return SETTINGS_PAGES[0] ?? null;
    case 'End':
      return SETTINGS_PAGES[count - 1] ?? null;
    default:
      return null;
  }
}

/** The route's section and whether it asked for an update check. */
export function readSettingsRoute(search: string): { section: SettingsSectionId; checkRequested: boolean } {
  const params = new URLSearchParams(search);
  return { section: sectionFromText(params.get('section')), checkRequested: params.get('check') === '1' };
}

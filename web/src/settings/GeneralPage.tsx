import { useI18n, type LanguageSetting } from '../i18n';
import type { Theme } from '../shared/types';
import { SelectField, SettingsCard, SwitchField, type Option } from './fields';
import type { PageProps } from './pageProps';

// Each language name is written in its own language, whatever the window shows.
const LANGUAGES: readonly Option<LanguageSetting>[] = [
  { value: 'en', label: 'English', lang: 'en' },
  { value: 'zh-CN', label: '简体中文', lang: 'zh-CN' },
  { value: 'ja', label: '日本語', lang: 'ja' },
  { value: 'fr', label: 'Français', lang: 'fr' },
  { value: 'es', label: 'Español', lang: 'es' },
];

export function GeneralPage({ settings, edit }: PageProps) {
  const { t } = useI18n();
  return (
    <>
      <SettingsCard title={t('settings.section.behavior')} description={t('settings.behaviorDescription')}>
        <SwitchField
          label={t('settings.launchAtLogin')}
          checked={settings.launchAtLogin === true}
          onChange={(launchAtLogin) => edit((s) => ({ ...s, launchAtLogin }))}
        />
      </SettingsCard>
      <SettingsCard title={t('settings.section.appearance')} description={t('settings.appearanceDescription')} destination="appearance">
        <SelectField<Theme>
          label={t('settings.colorMode')}
          value={settings.theme}
          options={[
            { value: 'system', label: t('settings.system') },
            { value: 'light', label: t('settings.light') },
            { value: 'dark', label: t('settings.dark') },
          ]}
          onChange={(theme) => edit((s) => ({ ...s, theme }))}
        />
        <SelectField<LanguageSetting>
          label={t('settings.language')}
          value={settings.language}
          options={[{ value: 'system', label: t('settings.system') }, ...LANGUAGES]}
          onChange={(language) => edit((s) => ({ ...s, language }))}
        />
      </SettingsCard>
    </>
  );
}

import { useId } from 'react';
import { useI18n } from '../i18n';
import { SelectField, SettingsCard } from './fields';
import type { PageProps } from './pageProps';
import { fileNamePreview } from './validation';

export type StoragePageProps = PageProps & { now: () => Date; onChooseDirectory: () => void };

export function StoragePage({ settings, edit, now, onChooseDirectory }: StoragePageProps) {
  const { t } = useI18n();
  const patternId = useId();
  const directory = settings.defaultSaveDirectory ?? null;
  const pattern = settings.fileNamePattern ?? '';
  return (
    <SettingsCard title={t('settings.section.storage')} description={t('settings.storageDescription')}>
      <SelectField<number>
        label={t('settings.keepManaged')}
        ariaLabel={t('settings.historyRetention')}
        value={settings.retentionDays ?? 30}
        options={[
          { value: 0, label: t('settings.forever') },
          ...[7, 30, 90].map((count) => ({ value: count, label: t('settings.days', { count }) })),
          { value: 365, label: t('settings.oneYear') },
        ]}
        onChange={(retentionDays) => edit((s) => ({ ...s, retentionDays }))}
      />
      <fieldset className="settings-radio settings-field--wide">
        <legend className="vl-field__label">{t('settings.saveLocation')}</legend>
        <label className="settings-radio__option">
          <input type="radio" name="save-location" checked={directory === null} onChange={() => edit((s) => ({ ...s, defaultSaveDirectory: null }))} />
          <span>
            <strong>{t('settings.askEveryTime')}</strong>
            <span className="settings-note">{t('settings.askEveryTimeDescription')}</span>
          </span>
        </label>
        <div className="settings-radio__option">
          <label>
            <input type="radio" name="save-location" checked={directory !== null} onChange={() => directory === null && onChooseDirectory()} />
            <span>
              <strong>{t('settings.customDirectory')}</strong>
              <span className="settings-note">{directory ?? t('settings.customDirectoryDescription')}</span>
            </span>
          </label>
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" aria-label={t('settings.chooseDirectory')} onClick={onChooseDirectory}>
            {t(directory === null ? 'settings.choose' : 'settings.changeDirectory')}
          </button>
        </div>
      </fieldset>
      <div className="vl-field settings-field settings-field--wide">
        <label className="vl-field__label" htmlFor={patternId}>
          {t('settings.fileNamePattern')}
        </label>
        <input
          id={patternId}
          className="vl-input"
          type="text"
          value={pattern}
          onChange={(e) => edit((s) => ({ ...s, fileNamePattern: e.target.value }))}
        />
        <p className="settings-note">
          {t('settings.preview')} <span className="settings-preview">{fileNamePreview(pattern, settings.screenshotFormat, now())}</span>
        </p>
      </div>
    </SettingsCard>
  );
}

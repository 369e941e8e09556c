import { useI18n } from '../i18n';
import { dimensionUnitOf, dragSelectionModeOf } from '../shared/defaults';
import type { DimensionUnit, DragSelectionMode } from '../shared/types';
import { BackgroundSettingsControl, DEFAULT_BACKGROUND } from './BackgroundSettingsControl';
import { SelectField, SettingsCard } from './fields';
import type { PageProps } from './pageProps';
import type { SettingsDocument } from './settingsDocument';

/** JPEG cannot carry transparency, so choosing it turns a transparent background back into the original image. */
export function withScreenshotFormat(settings: SettingsDocument, format: 'png' | 'jpeg'): SettingsDocument {
  const background = settings.screenshotBackground;
  const next: SettingsDocument = { ...settings, screenshotFormat: format };
  if (format === 'jpeg' && background?.kind === 'transparent') next.screenshotBackground = { ...background, kind: 'original' };
  return next;
}

export function ScreenshotPage({ settings, edit }: PageProps) {
  const { t } = useI18n();
  const format = settings.screenshotFormat === 'jpeg' ? 'jpeg' : 'png';
  return (
    <SettingsCard title={t('settings.section.capture')} description={t('settings.captureDescription')}>
      <SelectField<'png' | 'jpeg'>
        label={t('settings.screenshotFormat')}
        value={format}
        options={[
          { value: 'png', label: 'PNG' },
          { value: 'jpeg', label: 'JPEG' },
        ]}
        onChange={(value) => edit((s) => withScreenshotFormat(s, value))}
      />
      <SelectField<DragSelectionMode>
        label={t('settings.dragSelectionMode')}
        value={dragSelectionModeOf(settings)}
        options={[
          { value: 'pointer', label: t('settings.dragSelectionPointer') },
          { value: 'elements', label: t('settings.dragSelectionElements') },
        ]}
        note={t('settings.dragSelectionDescription')}
        onChange={(dragSelectionMode) => edit((s) => ({ ...s, dragSelectionMode }))}
      />
      <SelectField<DimensionUnit>
        label={t('settings.dimensionUnit')}
        value={dimensionUnitOf(settings)}
        options={[
          { value: 'pixels', label: t('settings.dimensionPixels') },
          { value: 'points', label: t('settings.dimensionPoints') },
        ]}
        note={t('settings.dimensionUnitDescription')}
        onChange={(dimensionUnit) => edit((s) => ({ ...s, dimensionUnit }))}
      />
      <div className="settings-field settings-field--wide">
        <BackgroundSettingsControl
          value={settings.screenshotBackground ?? DEFAULT_BACKGROUND}
          allowTransparent
          transparentDisabled={format !== 'png'}
          onChange={(screenshotBackground) => edit((s) => ({ ...s, screenshotBackground }))}
        />
      </div>
    </SettingsCard>
  );
}

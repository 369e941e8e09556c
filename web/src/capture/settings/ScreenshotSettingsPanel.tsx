import { useRef, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import { useModalFocusBoundary } from '../../shared/widgets/useModalFocusBoundary';
import { BackgroundSettingsControl, type Background } from '../../settings/BackgroundSettingsControl';
import type { ScreenshotSettings } from './screenshotPreflight';

type Props = {
  value: ScreenshotSettings;
  onChange: (value: ScreenshotSettings) => void;
  saving: boolean;
  error: string | null;
  onCancel: () => void;
  onConfirm: () => void;
};

/** JPEG has no transparency: choosing it turns a transparent background into the original one. */
export function withFormat(value: ScreenshotSettings, format: ScreenshotSettings['format']): ScreenshotSettings {
  const background =
    format === 'jpeg' && value.background.kind === 'transparent' ? { ...value.background, kind: 'original' } : value.background;
  return { format, background };
}

export function ScreenshotSettingsPanel({ value, onChange, saving, error, onCancel, onConfirm }: Props): ReactElement {
  const { t } = useI18n();
  const panelRef = useRef<HTMLDivElement>(null);
  useModalFocusBoundary({ active: true, containerRef: panelRef, busy: saving, onEscape: onCancel });
  const format = (name: ScreenshotSettings['format'], label: string, note: string) => (
    <label>
      <input
        type="radio"
        name="capture-screenshot-format"
        value={name}
        checked={value.format === name}
        disabled={saving}
        onChange={() => onChange(withFormat(value, name))}
      />
      {label}
      {note}
    </label>
  );
  return (
    <div
      ref={panelRef}
      className="capture-recording-preflight capture-recording-preflight--screenshot"
      role="dialog"
      aria-modal="true"
      aria-labelledby="capture-screenshot-settings-title"
      tabIndex={-1}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && !(event.target instanceof HTMLButtonElement) && !saving) {
          event.preventDefault();
          event.stopPropagation();
          onConfirm();
        }
      }}
    >
      <h2 id="capture-screenshot-settings-title">{t('capture.screenshotSettings')}</h2>
      <p>{t('capture.screenshotSettingsIntro')}</p>
      <fieldset className="capture-screenshot-format" disabled={saving}>
        <legend>{t('settings.screenshotFormat')}</legend>
        {format('png', 'PNG · ', t('capture.pngLossless'))}
        {format('jpeg', 'JPEG · ', t('capture.jpegCompact'))}
      </fieldset>
      <BackgroundSettingsControl
        // The stored background was checked word by word when it was read.
        value={value.background as Background}
        onChange={(background) => onChange({ ...value, background })}
        disabled={saving}
        allowTransparent
        transparentDisabled={value.format !== 'png'}
        compact
      />
      {error ? (
        <p className="capture-recording-preflight__error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="capture-recording-preflight__actions">
        <button type="button" className="vl-btn vl-btn--secondary" disabled={saving} onClick={onCancel}>
          {t('common.cancel')}
        </button>
        <button type="button" className="vl-btn vl-btn--primary" disabled={saving} onClick={onConfirm}>
          {saving ? t('settings.saving') : t('recording.confirmSettings')}
        </button>
      </div>
    </div>
  );
}

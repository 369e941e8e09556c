// A compact choice of the background style for the overlay's settings panel.
// It edits the same record as the settings window's background control and
// keeps its rules: transparent only when allowed, and transparency carries no
// corners or shadow.
import type { ReactElement } from 'react';
import { useI18n, type MessageKey } from '../../i18n';
import { normalizeBackground, type ScreenshotBackground } from '../../shared/defaults';

const KINDS: readonly [string, MessageKey][] = [
  ['original', 'settings.background.original'],
  ['transparent', 'settings.background.transparent'],
  ['solid', 'settings.background.solid'],
  ['gradient', 'settings.background.gradient'],
  ['blur', 'settings.background.blur'],
];

type Props = {
  value: ScreenshotBackground;
  onChange: (value: ScreenshotBackground) => void;
  disabled: boolean;
  allowTransparent: boolean;
  transparentDisabled: boolean;
};

export function BackgroundChoice({ value, onChange, disabled, allowTransparent, transparentDisabled }: Props): ReactElement {
  const { t } = useI18n();
  return (
    <fieldset className="capture-background-choice" disabled={disabled}>
      <legend>{t('settings.background.style')}</legend>
      {KINDS.filter(([kind]) => kind !== 'transparent' || allowTransparent).map(([kind, label]) => (
        <label key={kind}>
          <input
            type="radio"
            name="capture-background-kind"
            value={kind}
            checked={value.kind === kind}
            disabled={kind === 'transparent' && transparentDisabled}
            onChange={() => onChange(normalizeBackground({ ...value, kind }))}
          />
          {t(label)}
        </label>
      ))}
      {allowTransparent && transparentDisabled ? <p>{t('settings.background.transparentHint')}</p> : null}
    </fieldset>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { normalizeHex, type ColorSpace, type ColorValue } from '../annotations';

export type ColorPanelProps = {
  color: ColorValue;
  opacity?: { value: number; onChange: (v: number) => void };
  onColor: (value: ColorValue) => void;
  onColorSpace: (space: ColorSpace) => void;
  onClose: () => void;
};

const CUSTOM = /^#[0-9a-fA-F]{6}$/;

export function ColorPanel({ color, opacity, onColor, onColorSpace, onClose }: ColorPanelProps) {
  const { t } = useI18n();
  const picker = useRef<HTMLInputElement>(null);
  const [custom, setCustom] = useState(color.hex);
  useEffect(() => picker.current?.focus(), []);
  return (
    <div
      className="editor-color-panel"
      role="dialog"
      aria-label={t('annotation.style')}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && !e.nativeEvent.isComposing) {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }
      }}
    >
      <label>
        <span>{t('annotation.systemColorPicker')}</span>
        <input ref={picker} type="color" value={color.hex.slice(0, 7)} onChange={(e) => onColor({ hex: e.target.value, colorSpace: 'srgb' })} />
      </label>
      <label>
        <span>{t('annotation.customColor')}</span>
        <input
          type="text"
          maxLength={7}
          value={custom}
          aria-invalid={!CUSTOM.test(custom)}
          spellCheck={false}
          onChange={(e) => {
            setCustom(e.target.value);
            const hex = normalizeHex(e.target.value);
            if (hex) onColor({ hex, colorSpace: color.colorSpace });
          }}
        />
      </label>
      <label>
        <span>{t('annotation.colorSpace')}</span>
        <select value={color.colorSpace} onChange={(e) => onColorSpace(e.target.value as ColorSpace)}>
          <option value="srgb">sRGB</option>
          <option value="display-p3">Display P3</option>
        </select>
      </label>
      {opacity && (
        <label>
          <span>{t('annotation.opacity')}</span>
          <input type="range" min={0.2} max={1} step={0.1} value={opacity.value} onChange={(e) => opacity.onChange(Number(e.target.value))} />
          <output>{Math.round(opacity.value * 100)}%</output>
        </label>
      )}
      <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" onClick={onClose}>
        {t('annotation.closeOptions')}
      </button>
    </div>
  );
}

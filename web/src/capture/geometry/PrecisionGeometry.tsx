// Exact position and size of the selected region, typed in pixels or points.
import { Lock, LockOpen } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { DimensionUnit } from '../../shared/types';
import { formatDimension, pointsToPixelRect, relativeRect, unitLabel } from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, Rect } from '../types';
import { commitGeometry, geometryTexts, type GeometryField, type GeometryTexts } from './geometryFields';
import './geometry.css';

export type PrecisionGeometryProps = {
  /** Global points. */
  rect: Rect;
  display: DisplayInfo;
  onChange: (rect: Rect) => void;
  unit: DimensionUnit;
  onUnitChange: (unit: DimensionUnit) => void;
  unitChangeDisabled: boolean;
  collapsed: boolean;
};

const FIELDS: readonly [GeometryField, string, 'capture.geometry.x' | 'capture.geometry.y' | 'capture.geometry.width' | 'capture.geometry.height'][] = [
  ['x', 'X', 'capture.geometry.x'],
  ['y', 'Y', 'capture.geometry.y'],
  ['width', 'W', 'capture.geometry.width'],
  ['height', 'H', 'capture.geometry.height'],
];

export function PrecisionGeometry({ rect, display, onChange, unit, onUnitChange, unitChangeDisabled, collapsed }: PrecisionGeometryProps): ReactElement {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [locked, setLocked] = useState(false);
  const [texts, setTexts] = useState<GeometryTexts>(() => geometryTexts(rect, display, unit));
  const [invalid, setInvalid] = useState(false);
  const ratio = useRef(rect.width / rect.height);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    setTexts(geometryTexts(rect, display, unit));
    setInvalid(false);
    if (!locked) ratio.current = rect.width / rect.height;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rect.x, rect.y, rect.width, rect.height, unit, display]);

  useEffect(() => {
    if (collapsed) setOpen(false);
  }, [collapsed]);

  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  const shown = unit === 'pixels' ? pointsToPixelRect(relativeRect(rect, display.framePoints), display.scaleFactor) : rect;
  const size = { width: formatDimension(shown.width), height: formatDimension(shown.height) };
  const label = unitLabel(unit);

  const close = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };

  const commit = (field: GeometryField) => {
    const next = commitGeometry(texts, field, display, unit, { on: locked, ratio: ratio.current });
    if (!next) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    onChange(next);
  };

  const fieldKeys = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      setTexts(geometryTexts(rect, display, unit));
      setInvalid(false);
      close();
    }
  };

  const step = unit === 'pixels' ? 1 : 1 / display.scaleFactor;
  return (
    <div
      ref={rootRef}
      className="capture-geometry-disclosure"
      onKeyDown={(event) => {
        if (event.key === 'Escape' && open) {
          event.stopPropagation();
          close();
        }
      }}
    >
      <button
        ref={triggerRef}
        type="button"
        className="vl-btn vl-btn--ghost vl-btn--sm"
        aria-expanded={open}
        aria-label={t('capture.precisionGeometryWithSize', { width: size.width, height: size.height, unit: label })}
        onClick={() => setOpen((value) => !value)}
      >
        {`${size.width} × ${size.height} ${label}`}
      </button>
      {open ? (
        <fieldset className="capture-geometry" aria-label={t('capture.precisionGeometry')} data-invalid={invalid || undefined}>
          <div className="capture-geometry__summary">
            <span>{`${size.width} × ${size.height} ${label}`}</span>
            <span>{`${formatDimension(display.scaleFactor)}×`}</span>
          </div>
          {FIELDS.map(([field, short, name]) => (
            <label key={field} className="capture-geometry__field">
              <span aria-hidden="true">{short}</span>
              <input
                type="number"
                aria-label={t(name)}
                step={step}
                min={field === 'x' || field === 'y' ? 0 : step}
                value={texts[field]}
                onChange={(event) => {
                  const value = event.target.value;
                  setTexts((current) => ({ ...current, [field]: value }));
                  setInvalid(false);
                }}
                onBlur={() => commit(field)}
                onKeyDown={fieldKeys}
              />
            </label>
          ))}
          <select
            aria-label={t('capture.geometryUnit')}
            value={unit}
            disabled={unitChangeDisabled}
            onChange={(event) => onUnitChange(event.target.value as DimensionUnit)}
            onKeyDown={(event) => event.stopPropagation()}
          >
            <option value="pixels">px</option>
            <option value="points">pt</option>
          </select>
          <button
            type="button"
            className="vl-icon-btn"
            aria-label={t('capture.aspectRatioLock')}
            aria-pressed={locked}
            onClick={() => {
              ratio.current = rect.width / rect.height;
              setLocked((value) => !value);
            }}
          >
            {locked ? <Lock size={14} aria-hidden="true" /> : <LockOpen size={14} aria-hidden="true" />}
          </button>
          {invalid ? (
            <p className="capture-geometry__error" role="alert">
              {t('capture.geometryInvalid')}
            </p>
          ) : null}
        </fieldset>
      ) : null}
    </div>
  );
}

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactElement } from 'react';
import type { DimensionUnit } from '../../shared/types';
import type { PixelSize, Rect } from '../types';
import { estimatedPopoverSize, placePopover } from './popoverPlacement';
import { useAvoidingPlacement } from './useAvoidingPlacement';
import { pushRecentSize, readRecentSizes } from './recentSizes';
import { formatDimension, sizeInUnit, sizeToPoints, unitLabel, type SizePreset } from './SelectionResizeTargets';
import './sizes.css';

export type SelectionSizePopoverProps = {
  /** Relative to the display. */
  rect: Rect;
  viewport: PixelSize;
  label: string;
  onSizeChange?: ((size: PixelSize) => boolean) | undefined;
  disabled?: boolean;
  invalidLabel: string;
  widthLabel: string;
  heightLabel: string;
  applyLabel: string;
  presets?: readonly SizePreset[];
  presetsLabel: string;
  recentSizesLabel: string;
  unit: DimensionUnit;
  scaleFactor: number;
  unitLabel: string;
  pixelUnitLabel: string;
  pointUnitLabel: string;
  onUnitChange?: ((unit: DimensionUnit) => void) | undefined;
  unitChangeDisabled?: boolean;
  /** Controls laid over the display (the editor's toolbar) that the popover keeps clear of. */
  avoidElement?: (() => Element | null) | undefined;
};

function parsePositive(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : null;
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export function SelectionSizePopover(props: SelectionSizePopoverProps): ReactElement {
  const { rect, unit, scaleFactor, onSizeChange, disabled = false } = props;
  const size = sizeInUnit(rect, unit, scaleFactor);
  const text = `${Math.round(size.width)} × ${Math.round(size.height)} ${unitLabel(unit)}`;
  const interactive = onSizeChange !== undefined;
  const [open, setOpen] = useState(false);
  const [width, setWidth] = useState('');
  const [height, setHeight] = useState('');
  const [invalid, setInvalid] = useState(false);
  const [recent, setRecent] = useState<PixelSize[]>([]);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const widthRef = useRef<HTMLInputElement>(null);
  const heightRef = useRef<HTMLInputElement>(null);

  const fill = () => {
    setWidth(formatDimension(size.width));
    setHeight(formatDimension(size.height));
    setInvalid(false);
  };

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus();
  };

  // Becoming disabled or non-interactive closes it; a new size, scale or unit refills it.
  useEffect(() => {
    if (open && (disabled || !interactive)) setOpen(false);
  }, [open, disabled, interactive]);
  useEffect(() => {
    if (open) fill();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rect.width, rect.height, scaleFactor, unit]);

  useLayoutEffect(() => {
    if (!open) return;
    widthRef.current?.focus();
    widthRef.current?.select();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (rootRef.current?.contains(event.target as Node)) return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  const presets = props.presets ?? [];
  const recents = recent.filter((r) => {
    const points = sizeToPoints(r, 'pixels', scaleFactor);
    return points !== null && points.width <= props.viewport.width && points.height <= props.viewport.height;
  });
  const estimated = estimatedPopoverSize(interactive, open ? presets.length : 0, open ? recents.length : 0, text);
  const { placement, alignment } = placePopover(rect, props.viewport, estimated, interactive);
  const avoiding = useAvoidingPlacement(rootRef, rect, props.viewport, props.avoidElement);

  const apply = (points: PixelSize | null) => {
    if (!points || !onSizeChange) return false;
    let applied = false;
    try {
      applied = onSizeChange(points);
    } catch {
      applied = false;
    }
    if (!applied) {
      setInvalid(true);
      return false;
    }
    pushRecentSize({ width: Math.round(points.width * scaleFactor), height: Math.round(points.height * scaleFactor) });
    close(true);
    return true;
  };

  const applyFields = () => {
    const w = parsePositive(width);
    const h = parsePositive(height);
    if (w === null || h === null) {
      setInvalid(true);
      (w === null ? widthRef : heightRef).current?.focus();
      return;
    }
    apply(sizeToPoints({ width: w, height: h }, unit, scaleFactor));
  };

  const applyPreset = (points: PixelSize) => {
    setWidth(formatDimension(unit === 'points' ? points.width : points.width * scaleFactor));
    setHeight(formatDimension(unit === 'points' ? points.height : points.height * scaleFactor));
    apply(points);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close(true);
    } else if (event.key === 'Enter' && !(event.target instanceof HTMLButtonElement)) {
      event.preventDefault();
      applyFields();
    }
  };

  const common = {
    ref: rootRef,
    className: `capture-selection-size-popover${open ? ' capture-selection-size-popover--open' : ''}`,
    'data-placement': avoiding ? 'avoiding' : placement,
    'data-alignment': alignment,
    style: avoiding,
    onPointerDown: stop,
    onPointerUp: stop,
    onClick: stop,
    onDoubleClick: stop,
  };

  if (!interactive) {
    return (
      <div {...common} className="capture-selection-size" aria-label={`${props.label}: ${text}`}>
        {text}
      </div>
    );
  }

  const step = unit === 'pixels' ? 1 : 1 / scaleFactor;
  const presetButton = (key: string, points: PixelSize) => {
    const shown = unit === 'points' ? points : { width: points.width * scaleFactor, height: points.height * scaleFactor };
    const pressed =
      Math.abs(points.width - rect.width) <= 0.000001 && Math.abs(points.height - rect.height) <= 0.000001;
    return (
      <button
        key={key}
        type="button"
        className="capture-selection-size__preset vl-btn vl-btn--ghost vl-btn--sm"
        aria-pressed={pressed}
        disabled={disabled}
        onClick={() => applyPreset(points)}
      >
        {`${formatDimension(shown.width)} × ${formatDimension(shown.height)}`}
      </button>
    );
  };

  return (
    <div
      {...common}
      onKeyDown={(event) => {
        if (open) onKeyDown(event);
        else if (event.key !== 'Tab') event.stopPropagation();
      }}
    >
      <button
        ref={buttonRef}
        type="button"
        className="capture-selection-size capture-selection-size--button"
        disabled={disabled}
        aria-expanded={open}
        aria-label={`${props.label}: ${text}`}
        onClick={() => {
          if (open) {
            close(false);
            return;
          }
          setRecent(readRecentSizes());
          fill();
          setOpen(true);
        }}
      >
        {text}
      </button>
      {open ? (
        <div className="capture-selection-size__editor" role="group" aria-label={props.label}>
          <label className="capture-selection-size__field">
            <span aria-hidden="true">W</span>
            <input
              ref={widthRef}
              aria-label={props.widthLabel}
              type="number"
              inputMode="decimal"
              min={step}
              step={step}
              value={width}
              onChange={(e) => setWidth(e.target.value)}
            />
          </label>
          <label className="capture-selection-size__field">
            <span aria-hidden="true">H</span>
            <input
              ref={heightRef}
              aria-label={props.heightLabel}
              type="number"
              inputMode="decimal"
              min={step}
              step={step}
              value={height}
              onChange={(e) => setHeight(e.target.value)}
            />
          </label>
          {props.onUnitChange ? (
            <span className="capture-selection-size__units" role="group" aria-label={props.unitLabel}>
              {(['pixels', 'points'] as const).map((u) => (
                <button
                  key={u}
                  type="button"
                  aria-pressed={unit === u}
                  aria-label={u === 'pixels' ? props.pixelUnitLabel : props.pointUnitLabel}
                  disabled={props.unitChangeDisabled}
                  onClick={() => props.onUnitChange?.(u)}
                >
                  {unitLabel(u)}
                </button>
              ))}
            </span>
          ) : (
            <span className="capture-selection-size__unit">{unitLabel(unit)}</span>
          )}
          <button type="button" aria-label={props.applyLabel} onClick={applyFields}>
            ✓
          </button>
          {invalid ? (
            <span className="capture-selection-size__invalid" role="img" aria-label={props.invalidLabel}>
              !
            </span>
          ) : null}
          {recents.length > 0 ? (
            <div className="capture-selection-size__group" role="group" aria-label={props.recentSizesLabel}>
              <span>{props.recentSizesLabel}</span>
              {recents.map((r) => {
                const points = sizeToPoints(r, 'pixels', scaleFactor);
                return points ? presetButton(`recent-${r.width}x${r.height}`, points) : null;
              })}
            </div>
          ) : null}
          {presets.length > 0 ? (
            <div className="capture-selection-size__group" role="group" aria-label={props.presetsLabel}>
              <span>{props.presetsLabel}</span>
              {presets.map((p) => presetButton(p.label, p.points))}
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

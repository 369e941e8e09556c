import { useEffect, useState } from 'react';

export type NumberFieldProps = {
  label: string;
  value: number;
  min: number;
  max: number;
  integer?: boolean;
  decimals?: number;
  unit?: string;
  onApply: (value: number) => void;
};

/** Applies each valid value as it is typed; Enter, Escape or leaving shows the current value again. */
export function NumberField({ label, value, min, max, integer = false, decimals, unit, onApply }: NumberFieldProps) {
  const shown = decimals === undefined ? String(value) : value.toFixed(decimals);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const parsed = text.trim() === '' ? NaN : Number(text);
  const valid = Number.isFinite(parsed) && parsed >= min && parsed <= max && (!integer || Number.isInteger(parsed));
  return (
    <label className="editor-number-field">
      <span>{label}</span>
      <input
        type="text"
        inputMode="decimal"
        aria-label={label}
        aria-invalid={!valid}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const n = e.target.value.trim() === '' ? NaN : Number(e.target.value);
          if (Number.isFinite(n) && n >= min && n <= max && (!integer || Number.isInteger(n))) onApply(n);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            setText(shown);
          }
        }}
        onBlur={() => setText(shown)}
      />
      {unit && <span className="editor-number-field__unit">{unit}</span>}
    </label>
  );
}

// A labelled drop-down over a fixed list of values, for the recording panels.
import type { ReactElement } from 'react';

export type ChoiceFieldProps<T extends string | number> = {
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onPick: (value: T) => void;
};

export function ChoiceField<T extends string | number>({ label, value, options, onPick }: ChoiceFieldProps<T>): ReactElement {
  return (
    <label className="vl-field capture-recording-settings__field">
      <span className="vl-field__label">{label}</span>
      <select
        className="vl-select"
        value={String(value)}
        onChange={(event) => {
          const found = options.find(([option]) => String(option) === event.target.value);
          if (found) onPick(found[0]);
        }}
      >
        {options.map(([option, text]) => (
          <option key={String(option)} value={String(option)}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

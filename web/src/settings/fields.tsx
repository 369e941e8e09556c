// The building blocks every settings page is made of: a card per section and
// labelled fields in its two-column grid.
import { useId, type ReactNode } from 'react';

export function SettingsCard({
  title,
  description,
  destination,
  children,
}: {
  title: string;
  description?: ReactNode;
  destination?: string;
  children?: ReactNode;
}) {
  const headingId = useId();
  return (
    <section className="settings-card" aria-labelledby={headingId} data-settings-destination={destination}>
      <header className="settings-card__header">
        <h2 id={headingId}>{title}</h2>
        {description !== undefined && <p className="settings-card__description">{description}</p>}
      </header>
      <div className="settings-card__grid">{children}</div>
    </section>
  );
}

export type Option<V extends string | number> = { value: V; label: string; lang?: string };

export function SelectField<V extends string | number>({
  label,
  ariaLabel,
  value,
  options,
  onChange,
  note,
  wide = false,
}: {
  label: string;
  ariaLabel?: string;
  value: V;
  options: readonly Option<V>[];
  onChange: (value: V) => void;
  note?: string;
  wide?: boolean;
}) {
  const id = useId();
  return (
    <div className={wide ? 'vl-field settings-field settings-field--wide' : 'vl-field settings-field'}>
      <label className="vl-field__label" htmlFor={id}>
        {label}
      </label>
      <select
        id={id}
        className="vl-select"
        aria-label={ariaLabel}
        value={String(value)}
        onChange={(e) => {
          const chosen = options.find((o) => String(o.value) === e.target.value);
          if (chosen) onChange(chosen.value);
        }}
      >
        {options.map((o) => (
          <option key={String(o.value)} value={String(o.value)} lang={o.lang}>
            {o.label}
          </option>
        ))}
      </select>
      {note !== undefined && <p className="settings-note">{note}</p>}
    </div>
  );
}

/** `unavailable` turns the switch off and disabled, with the reason beneath it. */
export function SwitchField({
  label,
  checked,
  onChange,
  unavailable,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  unavailable?: string | null;
}) {
  const id = useId();
  const reason = useId();
  return (
    <div className="settings-switch">
      <span id={id}>{label}</span>
      <button
        type="button"
        role="switch"
        className="vl-switch"
        aria-checked={unavailable ? false : checked}
        aria-labelledby={id}
        aria-describedby={unavailable ? reason : undefined}
        disabled={Boolean(unavailable)}
        onClick={() => onChange(!checked)}
      />
      {unavailable ? (
        <p id={reason} className="settings-note">
          {unavailable}
        </p>
      ) : null}
    </div>
  );
}

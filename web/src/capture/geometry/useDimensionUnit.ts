// The unit sizes are shown in (points or pixels): the settings' choice, and a
// change the user makes here, shown at once and saved to the settings. A
// failed save puts the previous unit back and says so.
import { useCallback, useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import { dimensionUnitOf } from '../../shared/defaults';
import type { AppSettings, DimensionUnit } from '../../shared/types';
import type { PersistSettings } from '../CaptureOverlayApp';
import { useMounted } from '../useMounted';

export type DimensionUnitOptions = {
  settings: AppSettings;
  persistSettings: PersistSettings;
  /** The error of the last save, or null as a save starts or succeeds. */
  onSaveError: (message: string | null) => void;
};

export function useDimensionUnit({ settings, persistSettings, onSaveError }: DimensionUnitOptions) {
  const { t } = useI18n();
  const mounted = useMounted();
  const [unit, setUnit] = useState<DimensionUnit>(() => dimensionUnitOf(settings));
  const [saving, setSaving] = useState(false);

  // The settings changed elsewhere; a save of ours under way has the last word.
  const settingsUnit = dimensionUnitOf(settings);
  useEffect(() => {
    if (!saving) setUnit(settingsUnit);
  }, [settingsUnit]); // eslint-disable-line react-hooks/exhaustive-deps

  const change = useCallback(
    (next: DimensionUnit) => {
      const previous = unit;
      setUnit(next);
      setSaving(true);
      onSaveError(null);
      persistSettings((current) => ({ ...current, dimensionUnit: next })).then(
        (saved) => {
          if (!mounted.current) return;
          setUnit(dimensionUnitOf(saved));
          setSaving(false);
        },
        () => {
          if (!mounted.current) return;
          setUnit(previous);
          setSaving(false);
          onSaveError(t('settings.saveError'));
        },
      );
    },
    [unit, persistSettings, onSaveError, t, mounted],
  );

  return { unit, saving, change };
}
export type DimensionUnitState = ReturnType<typeof useDimensionUnit>;

// Opening, confirming and cancelling the settings panel of the current mode:
// the screenshot panel saves its format and background to the settings, the
// recording panel is the recording flow's. The loupe hides while a panel is
// open and comes back where the pointer rests when it closes.
import { useState } from 'react';
import { useI18n } from '../../i18n';
import type { PersistSettings } from '../CaptureOverlayApp';
import type { Workflow } from '../overlay/overlayRules';
import type { DisplayActivation } from '../overlay/useDisplayActivation';
import type { RecordingPreflight } from '../recording/useRecordingPreflight';
import type { DisplayInfo, Point } from '../types';
import { useMounted } from '../useMounted';
import type { SelectionStore } from '../useSelectionStore';
import { settingsDefaults, type ScreenshotSettingsState } from './useScreenshotSettings';

export type SettingsPanelsOptions = {
  workflow: Workflow;
  screenshotSettings: ScreenshotSettingsState;
  recordingFlow: RecordingPreflight;
  persistSettings: PersistSettings;
  store: SelectionStore;
  display: DisplayInfo;
  activation: Pick<DisplayActivation, 'lastPointer' | 'activeRef'>;
  loupe: { point: (relative: Point | null) => void; putAway: () => void };
  /** The error of the last save, or null as a save starts or the panel closes. */
  onSaveError: (message: string | null) => void;
};

export function useSettingsPanels(inputs: SettingsPanelsOptions) {
  const { workflow, screenshotSettings, recordingFlow, persistSettings, store, activation, loupe, onSaveError } = inputs;
  const { t } = useI18n();
  const mounted = useMounted();
  const frame = inputs.display.framePoints;
  const [screenshotSaving, setScreenshotSaving] = useState(false);

  const showLoupeAgain = () => {
    const point = activation.lastPointer.current;
    if (point && activation.activeRef.current) loupe.point({ x: point.x - frame.x, y: point.y - frame.y });
  };

  const openScreenshotSettings = () => {
    onSaveError(null);
    loupe.putAway();
    screenshotSettings.publish('settings');
  };
  const confirmScreenshotSettings = () => {
    if (screenshotSaving) return;
    const edited = screenshotSettings.edited;
    setScreenshotSaving(true);
    onSaveError(null);
    persistSettings((current) => ({ ...current, screenshotFormat: edited.format, screenshotBackground: edited.background })).then(
      (saved) => {
        if (!mounted.current) return;
        setScreenshotSaving(false);
        screenshotSettings.publish('selecting', settingsDefaults(saved));
        showLoupeAgain();
      },
      () => {
        if (!mounted.current) return;
        setScreenshotSaving(false);
        onSaveError(t('settings.saveError'));
      },
    );
  };
  const cancelScreenshotSettings = () => {
    if (screenshotSaving) return;
    onSaveError(null);
    screenshotSettings.setEdited(screenshotSettings.committed);
    screenshotSettings.publish('selecting', screenshotSettings.committed);
    showLoupeAgain();
  };

  const openRecordingSettings = () => {
    loupe.putAway();
    recordingFlow.openSettings();
  };
  const confirmRecordingSettings = () => {
    const current = store.current();
    const target = current.status === 'ready' ? current.selection : null;
    void recordingFlow.confirmSettings(target).then(() => {
      if (mounted.current) showLoupeAgain();
    });
  };

  return {
    screenshotSaving,
    openScreenshotSettings,
    confirmScreenshotSettings,
    cancelScreenshotSettings,
    openRecordingSettings,
    confirmRecordingSettings,
    /** Escape or Enter with the panel of the current mode open. */
    cancelOpen: () => (workflow === 'recording' ? recordingFlow.cancelSettings() : cancelScreenshotSettings()),
    confirmOpen: () => (workflow === 'recording' ? confirmRecordingSettings() : confirmScreenshotSettings()),
  };
}
export type SettingsPanels = ReturnType<typeof useSettingsPanels>;

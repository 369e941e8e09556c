// Tab switches between taking a screenshot and recording: the selection
// starts over, the screenshot's settings are published as closed and the
// loupe is put away. Text capture stays in its mode, and a desktop that
// cannot record stays in screenshots.
import { useCallback } from 'react';
import type { SelectionAction } from '../selection/selectionState';
import type { ScreenshotSettingsState } from '../settings/useScreenshotSettings';
import type { Workflow } from './overlayRules';

export type WorkflowSwitchOptions = {
  workflow: Workflow;
  setWorkflow: (next: Workflow) => void;
  textCapture: boolean;
  recordingAvailable: boolean;
  dispatch: (action: SelectionAction) => void;
  screenshotSettings: Pick<ScreenshotSettingsState, 'publish' | 'committed'>;
  loupe: { putAway: () => void };
};

export function useWorkflowSwitch(inputs: WorkflowSwitchOptions): () => void {
  const { workflow, setWorkflow, textCapture, recordingAvailable, dispatch, screenshotSettings, loupe } = inputs;
  return useCallback(() => {
    if (textCapture) return;
    const next: Workflow = workflow === 'screenshot' ? 'recording' : 'screenshot';
    if (next === 'recording' && !recordingAvailable) return;
    dispatch({ type: 'resetSelection' });
    setWorkflow(next);
    screenshotSettings.publish('selecting', screenshotSettings.committed);
    loupe.putAway();
  }, [textCapture, workflow, recordingAvailable, dispatch, setWorkflow, loupe, screenshotSettings]);
}

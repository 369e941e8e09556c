// What each of the page's keys does here: the facts the key table in
// overlayKeys.ts decides on, read from this render when a key arrives, and
// the command that answers each of its actions.
import type { RecordingPreflight } from '../recording/useRecordingPreflight';
import { canConfigure } from '../recording/overlayRecordingState';
import type { SelectionAction } from '../selection/selectionState';
import type { SettingsPanels } from '../settings/useSettingsPanels';
import type { OverlayLoupe } from '../loupe/useOverlayLoupe';
import type { SelectionStore } from '../useSelectionStore';
import type { Workflow } from './overlayRules';
import type { DisplayActivation } from './useDisplayActivation';
import { ANY_ELEMENT_SELECTION, useOverlayKeyboard } from './useOverlayKeyboard';

export type OverlayKeyBindingsOptions = {
  store: SelectionStore;
  dispatch: (action: SelectionAction) => void;
  workflow: Workflow;
  textCapture: boolean;
  panelOpen: boolean;
  /** A released element drag waits for its bounds. */
  dragBusy: boolean;
  elementSelectionAvailable: boolean;
  shiftSelection: boolean;
  /** The pointer is over a whole target rather than a region being made. */
  targetable: boolean;
  activation: Pick<DisplayActivation, 'suppressed' | 'activeRef' | 'lastPointer'>;
  loupe: Pick<OverlayLoupe, 'shown' | 'sample' | 'source' | 'copyColor' | 'takeSampledColor' | 'nextFormat'>;
  recordingFlow: Pick<RecordingPreflight, 'recording'>;
  panels: Pick<SettingsPanels, 'cancelOpen' | 'confirmOpen' | 'openScreenshotSettings' | 'openRecordingSettings'>;
  /** The pointer whose release starts the recording, set by an Enter that comes while it is held. */
  startOnRelease: { current: number | null };
  /** Held Alt forces region snapping. */
  altHeld: { current: boolean };
  cancelCapture: () => void;
  switchWorkflow: () => void;
  confirmSelection: () => void;
};

export function useOverlayKeyBindings(inputs: OverlayKeyBindingsOptions): void {
  const { store, dispatch, activation, loupe, panels } = inputs;
  useOverlayKeyboard({
    state: () => {
      const current = store.current();
      return {
        status: current.status,
        gesturePointerId: current.interaction.kind !== 'idle' ? current.interaction.pointerId : null,
        workflow: inputs.workflow,
        textCapture: inputs.textCapture,
        panelOpen: inputs.panelOpen,
        dragBusy: inputs.dragBusy,
        elementSelectionAvailable: inputs.elementSelectionAvailable,
        shiftSelection: inputs.shiftSelection,
        loupeShown: loupe.shown,
        loupeSampled: loupe.sample.current !== null,
        loupeSource: loupe.source !== null,
        targetable: inputs.targetable,
        recordingConfigurable: canConfigure(inputs.recordingFlow.recording.phase),
      };
    },
    commands: {
      nudge: ({ deltaPixels }) => dispatch({ type: 'nudge', deltaPixels }),
      shiftHeld: () => {
        activation.suppressed.current = false;
        dispatch({
          type: 'elementDragModifierChanged',
          held: true,
          point: activation.activeRef.current ? activation.lastPointer.current : null,
        });
      },
      copyColor: loupe.copyColor,
      applyColor: () => {
        loupe.takeSampledColor();
        inputs.confirmSelection();
      },
      nextColorFormat: loupe.nextFormat,
      cancelPanel: panels.cancelOpen,
      cancelCapture: inputs.cancelCapture,
      switchWorkflow: inputs.switchWorkflow,
      openSettings: ({ panel }) => {
        dispatch({ type: 'cancelElementSelection', id: ANY_ELEMENT_SELECTION });
        if (panel === 'screenshot') panels.openScreenshotSettings();
        else if (panel === 'recording') panels.openRecordingSettings();
      },
      confirmPanel: panels.confirmOpen,
      confirmShiftSelection: () => dispatch({ type: 'confirm' }),
      startOnRelease: ({ pointerId }) => {
        inputs.startOnRelease.current = pointerId;
      },
      confirmSelection: inputs.confirmSelection,
      spaceHeld: () => dispatch({ type: 'spaceChanged', held: true }),
    },
    altHeld: inputs.altHeld,
    dispatch,
  });
}

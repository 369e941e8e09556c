// Which of the page's parts show for the state it is in, and the classes of
// its root, decided in one place so each rule can be checked alone.
import type { OverlayRecordingPhase } from '../recording/overlayRecordingState';
import { showsPreviews } from '../recording/overlayRecordingState';
import type { CaptureSelectionState } from '../selection/selectionState';
import type { Workflow } from './overlayRules';

export type OverlayLayoutInputs = {
  state: Pick<CaptureSelectionState, 'status' | 'selection' | 'selectedUiElementId' | 'activationRequested' | 'spaceHeld' | 'interaction'>;
  workflow: Workflow;
  /** The settings panel of the current mode is open. */
  panelOpen: boolean;
  /** The display takes input. */
  active: boolean;
  /** A released element drag waits for its bounds. */
  dragBusy: boolean;
  scrolling: boolean;
  /** A confirmed capture's image exists. */
  captured: boolean;
  recordingPanelOpen: boolean;
  recordingPhase: OverlayRecordingPhase;
  /** No compositing manager: the page is drawn over a plain fill. */
  opaqueWindow: boolean;
};

export type OverlayLayout = {
  /** A region drawn by hand rather than a window, an element or the display. */
  freeRegion: boolean;
  adjusting: boolean;
  showEditor: boolean;
  /** The controls fixed at the top: the hint and the bar under a free region. */
  controlsShown: boolean;
  showActionBar: boolean;
  showHint: boolean;
  recordingBarShown: boolean;
  selectionPreviewShown: boolean;
  rootClass: string;
};

export function overlayLayout(inputs: OverlayLayoutInputs): OverlayLayout {
  const { state, workflow, panelOpen, scrolling } = inputs;
  const selection = state.selection;
  const freeRegion = selection?.kind === 'region' && state.selectedUiElementId === null;
  const adjusting = state.status === 'adjusting';
  const capturing = state.status === 'capturing';
  const showEditor = inputs.captured && (state.status === 'adjusting' || state.status === 'editing');
  const controlsShown = !showEditor && !scrolling;
  const actionBarWanted = workflow === 'screenshot' && freeRegion && state.status === 'ready' && !state.activationRequested;
  const showActionBar = controlsShown && actionBarWanted;
  const showHint = controlsShown && !panelOpen && (inputs.active || inputs.dragBusy) && !actionBarWanted && !capturing && !adjusting;
  const recordingReady = workflow === 'recording' && state.status === 'ready' && selection !== null && !scrolling;
  const recordingBarShown = recordingReady && !inputs.recordingPanelOpen;
  const selectionPreviewShown = recordingReady && showsPreviews(inputs.recordingPhase);

  const rootClass = [
    'capture-overlay',
    'capture-overlay--smart',
    `capture-overlay--${workflow}`,
    scrolling ? 'capture-overlay--scrolling' : '',
    inputs.opaqueWindow ? 'capture-overlay--opaque' : '',
    adjusting ? 'capture-overlay--adjusting' : '',
    capturing ? 'capture-overlay--capturing' : '',
    state.spaceHeld && freeRegion
      ? state.interaction.kind === 'moving'
        ? 'capture-overlay--space-moving'
        : 'capture-overlay--space-move'
      : '',
  ]
    .filter(Boolean)
    .join(' ');

  return { freeRegion, adjusting, showEditor, controlsShown, showActionBar, showHint, recordingBarShown, selectionPreviewShown, rootClass };
}

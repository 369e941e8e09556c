// The page's words for where it stands: the mode hint at the top and the one
// error line, with a repeat launch's problem in words for the error's own
// advice.
import { useI18n } from '../../i18n';
import type { ElementDragStatus } from '../elementDrag/ElementDragController';
import { pageError, repeatIssueText, type PageErrors } from './OverlayError';
import { modeHintText, type Workflow } from './overlayRules';

export type OverlayMessagesInputs = {
  workflow: Workflow;
  textCapture: boolean;
  panelOpen: boolean;
  scrolling: boolean;
  recordingBarShown: boolean;
  elementStatus: ElementDragStatus;
  shiftSelection: boolean;
  shiftSelectionFailed: boolean;
  elementSelectionAvailable: boolean;
  windowPicking: boolean;
  /** What a repeat launch found wrong with the region it repeats. */
  repeatIssue: string | null;
  errors: Omit<PageErrors, 'repeat'>;
};

export function useOverlayMessages(inputs: OverlayMessagesInputs) {
  const { t } = useI18n();
  const { workflow, panelOpen, scrolling } = inputs;
  const hint = modeHintText(t, {
    workflow,
    textCapture: inputs.textCapture,
    recordingBarShown: inputs.recordingBarShown,
    elementStatus: inputs.elementStatus,
    shiftSelection: inputs.shiftSelection,
    shiftSelectionFailed: inputs.shiftSelectionFailed,
    elementSelectionAvailable: inputs.elementSelectionAvailable,
    windowPicking: inputs.windowPicking,
  });
  const repeatError = repeatIssueText(t, inputs.repeatIssue);
  const errorText = pageError({ ...inputs.errors, repeat: repeatError }, { workflow, panelOpen, scrolling });
  return { hint, repeatError, errorText };
}

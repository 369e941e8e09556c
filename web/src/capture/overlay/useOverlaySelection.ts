// The page's selection from its first render: where it starts (a repeated
// region, a preselected window, or nothing), whether this display takes input
// at once, the selection store, and the element drag controller every action
// passes through while element selection is available.
import { useMemo } from 'react';
import { dragSelectionModeOf } from '../../shared/defaults';
import type { CaptureOverlayProps } from '../CaptureOverlay';
import { useElementDragController } from '../elementDrag/useElementDragController';
import { createSelectionState } from '../selection/selectionReducer';
import { useSelectionStore } from '../useSelectionStore';
import { initialSelectionFor } from './initialSelection';
import { elementSelectionAvailable, type Workflow } from './overlayRules';
import { useDisplayActivation } from './useDisplayActivation';

export type OverlaySelectionOptions = Pick<
  CaptureOverlayProps,
  'client' | 'captureSessionId' | 'context' | 'display' | 'settings' | 'capabilities' | 'launchIntent' | 'initialDisplayId' | 'initialWorkflow'
> & {
  /** The mode now; the initial selection is chosen once, for the mode the page opened in. */
  workflow: Workflow;
};

export function useOverlaySelection(inputs: OverlaySelectionOptions) {
  const { client, captureSessionId, context, display, settings, capabilities, launchIntent, initialDisplayId, workflow } = inputs;
  const repeat = launchIntent.kind === 'repeat' ? launchIntent : null;
  const initial = useMemo(() => initialSelectionFor({ repeat, display, context, initialDisplayId }, inputs.initialWorkflow), []); // eslint-disable-line react-hooks/exhaustive-deps
  const activation = useDisplayActivation({
    client,
    displayId: display.id,
    initiallyActive:
      initialDisplayId !== null ? initialDisplayId === display.id : initial.preselected !== null || context.displays.length === 1,
    preselected: initial.preselected !== null,
  });

  const store = useSelectionStore(() => createSelectionState(display, context.windows, context.uiElements, initial.selection));

  const available = elementSelectionAvailable(workflow, launchIntent, capabilities.platform);
  const drag = useElementDragController(
    () => ({
      state: store.current(),
      dispatch: store.dispatch,
      available,
      enabled: dragSelectionModeOf(settings) === 'elements',
      resolve: (anchor, point) =>
        captureSessionId ? client.resolveDragElements(captureSessionId, display.id, anchor, point) : Promise.resolve(null),
    }),
    available,
  );

  return {
    /** A repeat launch's intent, with what it found wrong with its region. */
    repeat,
    initial,
    activation,
    store,
    /** Element selection works in this mode and launch. */
    elementSelectionAvailable: available,
    drag,
    /** Every selection action goes through here, so the element drag controller sees it. */
    dispatch: drag.dispatch,
  };
}

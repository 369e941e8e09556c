// Keeps the selection's targets current: each new capture context's windows
// and elements (with the element the tracker reports under the pointer) go
// to the selection, which may pick the target under the pointer again. While
// the live screen is being selected on, the context is read again twice a
// second and whenever the window gains focus.
import { useEffect, useMemo } from 'react';
import type { RefreshContext } from '../CaptureOverlayApp';
import type { PointerOptions } from '../selection/selectionState';
import type { CaptureContextPayload, UiElementInfo } from '../types';
import type { SelectionStore } from '../useSelectionStore';
import type { DisplayActivation } from './useDisplayActivation';
import type { Workflow } from './overlayRules';

const POLL_INTERVAL_MS = 500;

export type SelectionTargetsOptions = {
  context: CaptureContextPayload;
  hoveredElement: UiElementInfo | null;
  store: SelectionStore;
  activation: DisplayActivation;
  workflow: Workflow;
  panelOpen: boolean;
  options: () => PointerOptions;
  /** Selecting on the still screen, whose windows do not move. */
  frozen: boolean;
  refreshContext: RefreshContext;
};

export function useSelectionTargets(inputs: SelectionTargetsOptions): void {
  const { context, hoveredElement, store, activation, workflow, panelOpen, options, frozen, refreshContext } = inputs;
  const { active, activeRef, lastPointer, suppressed } = activation;
  const { state } = store;

  const elements = useMemo(
    () => (hoveredElement ? [...context.uiElements, hoveredElement] : context.uiElements),
    [context.uiElements, hoveredElement],
  );
  useEffect(() => {
    const opts = options();
    store.dispatch({
      type: 'replaceTargets',
      windows: context.windows,
      uiElements: elements,
      point: activeRef.current ? lastPointer.current : null,
      autoSelect:
        activeRef.current && !panelOpen && !suppressed.current && (workflow === 'screenshot' || hoveredElement !== null),
      windowAutoSelect: opts.windowAutoSelect,
      preserveUiElementOnMiss: opts.preserveUiElementOnMiss,
    });
    // `active` is read through its ref; a change of it is still a reason to run.
  }, [context.windows, elements, active, panelOpen, workflow, hoveredElement, options, store]);

  const polling = !frozen && active && (state.status === 'selecting' || state.status === 'ready');
  useEffect(() => {
    if (!polling) return;
    void refreshContext();
    const timer = setInterval(() => void refreshContext(), POLL_INTERVAL_MS);
    const onFocus = () => void refreshContext();
    window.addEventListener('focus', onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', onFocus);
    };
  }, [polling, refreshContext]);
}

// The snapping and selection rules the selection reducer applies to a pointer
// action, for the current mode; read when each action is dispatched, so a
// held Alt or a running resize counts at once.
import { useCallback, useRef } from 'react';
import type { SelectionStore } from '../useSelectionStore';
import { pointerOptions, type Workflow } from './overlayRules';

export type PointerOptionsInputs = {
  workflow: Workflow;
  /** The desktop can record a single window. */
  windowRecording: boolean;
  /** The tracker reports an accessibility element under the pointer. */
  hoveredElement: boolean;
  textCapture: boolean;
  /** An ordinary launch, not a repeat of the last capture. */
  defaultLaunch: boolean;
  store: SelectionStore;
};

export function usePointerOptions({ workflow, windowRecording, hoveredElement, textCapture, defaultLaunch, store }: PointerOptionsInputs) {
  // Set by the window's key listeners: Alt forces region snapping.
  const altHeld = useRef(false);
  const options = useCallback(
    () =>
      pointerOptions({
        workflow,
        windowRecording,
        hoveredElement,
        resizing: store.current().interaction.kind === 'resizing',
        altHeld: altHeld.current,
        textCapture,
        defaultLaunch,
      }),
    [workflow, windowRecording, hoveredElement, textCapture, defaultLaunch, store],
  );
  return { options, altHeld };
}

import { useCallback, useRef, useState } from 'react';
import { selectionReducer } from './selection/selectionReducer';
import type { CaptureSelectionState, SelectionAction } from './selection/selectionState';

/**
 * The page's selection state. Reads through `current()` see every action
 * already dispatched in the same event, which the element drag controller
 * needs when it forwards several actions in a row.
 */
export function useSelectionStore(initial: () => CaptureSelectionState) {
  const ref = useRef<CaptureSelectionState | null>(null);
  ref.current ??= initial();
  const [state, setState] = useState<CaptureSelectionState>(ref.current);
  const dispatch = useCallback((action: SelectionAction) => {
    const current = ref.current as CaptureSelectionState;
    const next = selectionReducer(current, action);
    if (next === current) return;
    ref.current = next;
    setState(next);
  }, []);
  const current = useCallback(() => ref.current as CaptureSelectionState, []);
  return { state, dispatch, current };
}

export type SelectionStore = ReturnType<typeof useSelectionStore>;

import { useCallback, useEffect, useRef, useState } from 'react';
import type { SelectionAction } from '../selection/selectionState';
import { ElementDragController, type ElementDragOptions, type ElementDragStatus } from './ElementDragController';

export type ElementDragHandle = {
  /** Stable for the page's life. */
  dispatch: (action: SelectionAction) => void;
  status: ElementDragStatus;
  /** A release waits for its element bounds. */
  busy: boolean;
};

/**
 * One element drag controller for the page, created on mount and disposed on
 * unmount. `options` is read at every use; its `status` member is supplied
 * here. When element selection stops being available the gesture ends and
 * Shift is forgotten.
 */
export function useElementDragController(
  options: () => Omit<ElementDragOptions, 'status'>,
  available: boolean,
): ElementDragHandle {
  const [status, setStatus] = useState<ElementDragStatus>('idle');
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const controllerRef = useRef<ElementDragController | null>(null);

  const make = useCallback(
    () => new ElementDragController(() => ({ ...optionsRef.current(), status: setStatus })),
    [],
  );

  useEffect(() => {
    const controller = controllerRef.current ?? make();
    controllerRef.current = controller;
    return () => {
      controller.dispose();
      controllerRef.current = null;
    };
  }, [make]);

  useEffect(() => {
    if (!available) controllerRef.current?.cancel(true);
  }, [available]);

  const dispatch = useCallback(
    (action: SelectionAction) => {
      controllerRef.current ??= make();
      controllerRef.current.dispatch(action);
    },
    [make],
  );

  return { dispatch, status, busy: status === 'resolving' };
}

// The selection page's window-level keys: the table in overlayKeys.ts decides,
// the commands given here act. Alt, Shift and Space also count while held;
// leaving the window ends a Shift selection.
import { useEffect } from 'react';
import { nudgeFromKey } from '../editor-handover/useNudgeKeys';
import type { SelectionAction } from '../selection/selectionState';
import { useLatest } from '../useLatest';
import { overlayKeyAction, type OverlayKeyAction, type OverlayKeyContext } from './overlayKeys';

/** The selection controller's own id: it ends whatever Shift selection runs. */
export const ANY_ELEMENT_SELECTION = -1;

/** One command per key action, each given the action it answers. */
export type OverlayKeyCommands = { [K in Exclude<OverlayKeyAction['type'], 'swallow'>]: (action: Extract<OverlayKeyAction, { type: K }>) => void };

/** What the table reads of the page; the facts of the key's target are added here. */
export type OverlayKeyState = Omit<OverlayKeyContext, 'inRecordingPanel' | 'nudge' | 'inEditable' | 'onButton'>;

export type OverlayKeyboardOptions = {
  /** The page's state, read when the key arrives. */
  state: () => OverlayKeyState;
  commands: OverlayKeyCommands;
  /** Held Alt forces region snapping. */
  altHeld: { current: boolean };
  dispatch: (action: SelectionAction) => void;
};

function editableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLSelectElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLButtonElement ||
    target.isContentEditable
  );
}

function keyContext(event: KeyboardEvent, state: OverlayKeyState): OverlayKeyContext {
  const target = event.target;
  return {
    ...state,
    inRecordingPanel: target instanceof Node && document.querySelector('.capture-recording-preflight')?.contains(target) === true,
    nudge: nudgeFromKey(event, target),
    inEditable: editableTarget(target),
    onButton: target instanceof HTMLButtonElement,
  };
}

export function useOverlayKeyboard(options: OverlayKeyboardOptions): void {
  // The listeners stay for the page's life and read this render's options.
  const current = useLatest(options);
  const { dispatch } = options;

  useEffect(() => {
    const down = (event: KeyboardEvent) => {
      const { state, commands, altHeld } = current.current;
      if (event.key === 'Alt') altHeld.current = true;
      const action = overlayKeyAction(event, keyContext(event, state()));
      if (!action) return;
      if (action.type !== 'shiftHeld') event.preventDefault();
      if (action.type !== 'swallow') (commands[action.type] as (a: OverlayKeyAction) => void)(action);
    };
    const up = (event: KeyboardEvent) => {
      if (event.key === 'Alt') current.current.altHeld.current = false;
      if (event.key === 'Shift') dispatch({ type: 'elementDragModifierChanged', held: false, point: null });
      if (event.code === 'Space') dispatch({ type: 'spaceChanged', held: false });
    };
    const blur = () => dispatch({ type: 'cancelElementSelection', id: ANY_ELEMENT_SELECTION });
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', blur);
    };
  }, [current, dispatch]);
}

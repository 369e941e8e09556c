// The editor's window-level keys: the two tables in editorKeys.ts decide, the
// commands given here act. Holding Space pans; leaving the window drops the
// hold and any running gesture.
import { useEffect, useRef, useState } from 'react';
import { editorKeyAction, shortcutAction, type EditorKeyAction, type KeyContext, type ShortcutAction } from './editorKeys';

/** One command per key action, each given the action it answers. */
export type EditorKeyCommands = { [K in Exclude<EditorKeyAction['type'], 'swallow' | 'panStart'>]: (action: Extract<EditorKeyAction, { type: K }>) => void };

export type EditorKeyboardOptions = {
  /** The state the tables decide on, read when the key arrives. */
  context: () => KeyContext;
  /** A modal dialog of the editor's own is open: it takes the keys. */
  blocked: boolean;
  commands: EditorKeyCommands;
  shortcuts: Record<ShortcutAction, () => void>;
  /** The window lost focus: whatever the pointer was doing ends. */
  onWindowBlur: () => void;
};

export function useEditorKeyboard(options: EditorKeyboardOptions) {
  const [spaceHeld, setSpaceHeld] = useState(false);
  // The listeners stay for the editor's life and read this render's options.
  const current = useRef(options);
  current.current = options;

  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      const { context: readContext, blocked, commands, shortcuts } = current.current;
      if (blocked) return;
      const context = readContext();
      const action = editorKeyAction(e, context);
      if (action) {
        e.preventDefault();
        if (action.type === 'panStart') setSpaceHeld(true);
        else if (action.type !== 'swallow') (commands[action.type] as (a: EditorKeyAction) => void)(action);
        return;
      }
      const shortcut = shortcutAction(e, context);
      if (!shortcut) return;
      e.preventDefault();
      shortcuts[shortcut]();
    };
    const up = (e: KeyboardEvent) => {
      if (e.key === ' ') setSpaceHeld(false);
    };
    const blur = () => {
      setSpaceHeld(false);
      current.current.onWindowBlur();
    };
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', blur);
    };
  }, []);

  return { spaceHeld };
}

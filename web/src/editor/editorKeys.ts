// The editor's two window-level key handlers as tables over the editor's
// state, so the exclusions can be read and checked in one place. "Command" is
// the Control key here: that is where the desktop puts its shortcuts.
import type { ToolName } from '../annotations';

export type KeyInput = {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  repeat: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
};

/** Where keyboard focus is: a text field, another control (a button), or nothing in particular. */
export type FocusKind = 'text' | 'control' | 'none';

export type KeyContext = {
  focus: FocusKind;
  dialogOpen: boolean;
  historyPending: boolean;
  hostPending: boolean;
  hostUpdatingSelection: boolean;
  outputRunning: boolean;
  hdrPreparing: boolean;
  popoverOpen: boolean;
  gesture: boolean;
  tool: ToolName;
  cropDraft: boolean;
  selection: boolean;
};

export type EditorKeyAction =
  | { type: 'swallow' }
  | { type: 'openDiscard' }
  | { type: 'cancelHost' }
  | { type: 'cancelHdr' }
  | { type: 'closePopovers' }
  | { type: 'cancelGesture' }
  | { type: 'applyCrop' }
  | { type: 'panStart' }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'discardCropDraft' }
  | { type: 'nudge'; dx: number; dy: number }
  | { type: 'delete' }
  | { type: 'cancelCrop' }
  | { type: 'clearSelection' }
  | { type: 'close' };

export type ShortcutAction = 'elementCopy' | 'elementPaste' | 'elementCut' | 'elementDuplicate' | 'copyImage' | 'save' | 'saveAs' | 'complete';

const ARROWS: Readonly<Record<string, [number, number]>> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
const SHORTCUT_LETTERS = new Set(['c', 'd', 's', 'v', 'x', 'z']);

const primaryOnly = (e: KeyInput) => (e.ctrlKey || e.metaKey) && !(e.ctrlKey && e.metaKey) && !e.altKey;

/** Keys the editor acts on; while it is held up, these are the ones kept from reaching anything. */
function isEditorKey(e: KeyInput): boolean {
  if (['Escape', 'Enter', 'Delete', 'Backspace', ' '].includes(e.key) || e.key in ARROWS) return true;
  return (e.ctrlKey || e.metaKey) && SHORTCUT_LETTERS.has(e.key.toLowerCase());
}

const ignored = (e: KeyInput, c: KeyContext) => e.isComposing || e.defaultPrevented || c.dialogOpen;

/** The first handler: Escape, Enter, Space, undo, arrows and Delete. Null leaves the event alone. */
export function editorKeyAction(e: KeyInput, c: KeyContext): EditorKeyAction | null {
  if (ignored(e, c)) return null;
  const onControl = c.focus === 'control' && (e.key === 'Enter' || e.key === ' ');
  if (c.historyPending) {
    if (e.key === 'Escape') return { type: 'openDiscard' };
    return isEditorKey(e) && !onControl ? { type: 'swallow' } : null;
  }
  if (c.hostPending) return e.key === 'Escape' ? { type: 'cancelHost' } : { type: 'swallow' };
  if (c.hostUpdatingSelection && e.key !== 'Escape') return { type: 'swallow' };
  if (c.hdrPreparing && e.key === 'Escape') return { type: 'cancelHdr' };
  if (c.outputRunning) return isEditorKey(e) ? { type: 'swallow' } : null;
  if (e.key === 'Escape' && c.popoverOpen) return { type: 'closePopovers' };
  if (c.focus === 'text') return null;
  if (e.key === 'Escape' && c.gesture) return { type: 'cancelGesture' };
  if (onControl) return null;
  if (e.key === 'Enter' && c.tool === 'crop' && c.cropDraft) return { type: 'applyCrop' };
  if (e.key === ' ' && !e.ctrlKey && !e.metaKey && !e.altKey) return { type: 'panStart' };
  if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'z') {
    if (c.cropDraft) return e.shiftKey ? null : { type: 'discardCropDraft' };
    return { type: e.shiftKey ? 'redo' : 'undo' };
  }
  const arrow = ARROWS[e.key];
  if (arrow && c.selection && !e.ctrlKey && !e.metaKey && !e.altKey) {
    const step = e.shiftKey ? 10 : 1;
    return { type: 'nudge', dx: arrow[0] * step, dy: arrow[1] * step };
  }
  if ((e.key === 'Delete' || e.key === 'Backspace') && c.selection) return { type: 'delete' };
  if (e.key === 'Escape') {
    if (c.tool === 'crop') return { type: 'cancelCrop' };
    if (c.selection) return { type: 'clearSelection' };
    return { type: 'close' };
  }
  return null;
}

/** The second handler: the element clipboard and the output shortcuts. */
export function shortcutAction(e: KeyInput, c: KeyContext): ShortcutAction | null {
  if (ignored(e, c) || e.repeat || c.focus === 'text') return null;
  if (c.hostPending || c.hostUpdatingSelection || c.outputRunning || c.historyPending) return null;
  if (!primaryOnly(e)) return null;
  const key = e.key.toLowerCase();
  if (!e.shiftKey && c.selection) {
    const element: Partial<Record<string, ShortcutAction>> = { c: 'elementCopy', v: 'elementPaste', x: 'elementCut', d: 'elementDuplicate' };
    if (element[key]) return element[key]!;
  }
  if (!e.shiftKey && key === 'v') return 'elementPaste';
  if (key === 'c') return 'copyImage';
  if (key === 's') return e.shiftKey ? 'saveAs' : 'save';
  if (e.key === 'Enter' && !e.shiftKey) return 'complete';
  return null;
}

const TEXT_INPUT_EXCEPTIONS = new Set(['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit']);

export function focusKind(element: Element | null): FocusKind {
  if (!element || element === document.body) return 'none';
  const html = element as HTMLElement;
  if (html.isContentEditable || element.tagName === 'TEXTAREA' || element.tagName === 'SELECT' || element.getAttribute('role') === 'textbox') return 'text';
  if (element.tagName === 'INPUT') return TEXT_INPUT_EXCEPTIONS.has((element as HTMLInputElement).type) ? 'control' : 'text';
  if (element.tagName === 'BUTTON' || element.getAttribute('role') === 'button' || element.tagName === 'A') return 'control';
  return 'none';
}

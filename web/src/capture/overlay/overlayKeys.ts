// What a key does on the selection page, decided from the page's state when
// the key arrives. Pure, so every rule can be checked alone; the keyboard hook
// reads the facts and carries the action out. The order of the rules is the
// order of precedence.
import type { SelectionStatus } from '../selection/selectionState';
import type { Point } from '../types';
import type { Workflow } from './overlayRules';

export type OverlayKeyContext = {
  status: SelectionStatus;
  /** The pointer holding the selection while a gesture runs, else null. */
  gesturePointerId: number | null;
  workflow: Workflow;
  textCapture: boolean;
  panelOpen: boolean;
  /** The key went to the open recording panel, which handles its own (its focus trap turns Escape into a cancel). */
  inRecordingPanel: boolean;
  /** The move an arrow key asks of a ready region, or null for another key or a focus that uses the arrows itself. */
  nudge: Point | null;
  /** The focus is in a field, on a button or in editable content. */
  inEditable: boolean;
  onButton: boolean;
  /** A released element drag waits for its bounds. */
  dragBusy: boolean;
  elementSelectionAvailable: boolean;
  /** A Shift selection of elements runs. */
  shiftSelection: boolean;
  loupeShown: boolean;
  /** The loupe has read the pixel under the pointer. */
  loupeSampled: boolean;
  /** The loupe has an image, whose colour space goes with a taken colour. */
  loupeSource: boolean;
  /** The pointer is over a whole target (the display, a window or an element). */
  targetable: boolean;
  /** The recording may be set up: none is counting down, starting or running. */
  recordingConfigurable: boolean;
};

export type OverlayKey = Pick<KeyboardEvent, 'key' | 'code' | 'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'repeat' | 'isComposing'>;

export type OverlayKeyAction =
  /** Taken from the page and from the default, with nothing else done (a released element drag still resolves). */
  | { type: 'swallow' }
  | { type: 'nudge'; deltaPixels: Point }
  /** Shift held: a selection of elements may begin. The key's default is left alone. */
  | { type: 'shiftHeld' }
  | { type: 'copyColor' }
  /** The sampled colour becomes the editor's first colour, and the selection is confirmed. */
  | { type: 'applyColor' }
  | { type: 'nextColorFormat' }
  | { type: 'cancelPanel' }
  | { type: 'cancelCapture' }
  | { type: 'switchWorkflow' }
  /** Ends a Shift selection and opens the mode's settings panel (the recording's only while it may be set up). */
  | { type: 'openSettings'; panel: 'screenshot' | 'recording' | null }
  | { type: 'confirmPanel' }
  | { type: 'confirmShiftSelection' }
  /**
   * Enter while a record mode gesture still holds the selection: the release
   * starts the recording. WebKit queues keys apart from pointer events, so a
   * busy page can see the Enter typed after a release before the release.
   */
  | { type: 'startOnRelease'; pointerId: number }
  | { type: 'confirmSelection' }
  | { type: 'spaceHeld' };

/** The action of a key press, or null when the page leaves the key alone. */
export function overlayKeyAction(event: OverlayKey, c: OverlayKeyContext): OverlayKeyAction | null {
  if (c.status === 'editing' || c.status === 'adjusting' || event.isComposing) return null;
  if (c.panelOpen && c.inRecordingPanel) return null;
  // The arrows move a ready region even from a button of the bar; fields, toolbars and the bar's handle keep theirs.
  if (c.status === 'ready' && !c.panelOpen && !c.dragBusy && c.nudge) return { type: 'nudge', deltaPixels: c.nudge };
  if (c.inEditable && !(event.key === 'Escape' || (event.key === 'Tab' && c.onButton))) return null;
  const plain = !event.altKey && !event.ctrlKey && !event.metaKey;
  const capturing = c.status === 'capturing';
  if (c.dragBusy && event.key !== 'Escape' && event.key !== 'Tab') return { type: 'swallow' };
  if (event.key === 'Shift' && c.elementSelectionAvailable && !c.panelOpen && plain && !event.repeat) return { type: 'shiftHeld' };
  const sampled = c.loupeShown && c.loupeSampled && !c.panelOpen && c.targetable;
  if ((event.key === 'c' || event.key === 'C') && (event.ctrlKey || event.metaKey) && !event.altKey && sampled) return { type: 'copyColor' };
  if (event.key === 'a' && plain && !event.shiftKey && sampled && c.loupeSource) return { type: 'applyColor' };
  if ((event.key === 'f' || event.key === 'F') && plain && !event.shiftKey && c.loupeShown && !c.panelOpen && c.targetable) {
    return { type: 'nextColorFormat' };
  }
  if (event.key === 'Escape') return { type: c.panelOpen ? 'cancelPanel' : 'cancelCapture' };
  if (event.key === 'Tab' && plain && !c.textCapture) {
    if (c.panelOpen) return null;
    return !event.repeat && !capturing ? { type: 'switchWorkflow' } : { type: 'swallow' };
  }
  if ((event.key === 's' || event.key === 'S') && plain && !event.shiftKey && !event.repeat && !c.textCapture) {
    if (c.panelOpen || capturing) return null;
    const panel = c.workflow === 'screenshot' ? 'screenshot' : c.recordingConfigurable ? 'recording' : null;
    return { type: 'openSettings', panel };
  }
  if (event.key === 'Enter') {
    if (c.panelOpen) return { type: 'confirmPanel' };
    if (c.shiftSelection) return { type: 'confirmShiftSelection' };
    if (c.workflow === 'recording' && c.gesturePointerId !== null) return { type: 'startOnRelease', pointerId: c.gesturePointerId };
    return { type: 'confirmSelection' };
  }
  if (event.code === 'Space' && !capturing && !c.panelOpen) return { type: 'spaceHeld' };
  return null;
}

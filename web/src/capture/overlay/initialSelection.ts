// What a page selects before the pointer says anything: a repeated capture's
// region on its own display, or in a screenshot the frontmost window, unless
// the launch named another display as the starting one.
import { frontmostWindow } from '../selection/geometry';
import type { CaptureContextPayload, DisplayInfo, Selection } from '../types';
import type { Workflow } from './overlayRules';

export type InitialSelectionInputs = {
  /** The repeated capture this launch asks for; null for an ordinary launch. */
  repeat: { target: Selection | null } | null;
  display: DisplayInfo;
  context: CaptureContextPayload;
  /** The display the capture starts on, when the launch names one. */
  initialDisplayId: string | null;
};

/** The starting selection, and the window id when it is a preselected window (which a resting pointer keeps). */
export type InitialSelection = { selection: Selection | null; preselected: string | null };

export function initialSelectionFor(inputs: InitialSelectionInputs, workflow: Workflow): InitialSelection {
  const { repeat, display, context, initialDisplayId } = inputs;
  if (repeat) {
    const target = repeat.target;
    return {
      selection: target && target.displayId === display.id ? { ...target, rectPoints: { ...target.rectPoints } } : null,
      preselected: null,
    };
  }
  if (workflow !== 'screenshot') return { selection: null, preselected: null };
  const front = frontmostWindow(context.windows);
  if (!front || (initialDisplayId !== null && initialDisplayId !== front.displayId) || front.displayId !== display.id) {
    return { selection: null, preselected: null };
  }
  return {
    selection: { kind: 'window', displayId: front.displayId, windowId: front.id, rectPoints: { ...front.framePoints } },
    preselected: front.id,
  };
}

// Whether closing the editor would lose work, so that it asks first. Both the
// close request and the "editing started" report read this one rule.
import type { WindowOptions } from '../annotations';
import type { Background } from '../settings/BackgroundSettingsControl';
import { sameJson } from './sameJson';

export type OutputChoices = { background: Background; windowBackground: WindowOptions };

export type EditorChanges = OutputChoices & {
  /** Crops and rotations applied, counted apart from the undo history. */
  imageEdits: number;
  undoSteps: number;
  cropDraft: unknown;
};

/** True after a crop or rotation, with an undo step or an open crop, or once an output choice differs from the opening one. */
export function hasUnsavedChanges(now: EditorChanges, opening: OutputChoices): boolean {
  return (
    now.imageEdits > 0 ||
    now.undoSteps > 0 ||
    now.cropDraft !== null ||
    !sameJson(now.background, opening.background) ||
    !sameJson(now.windowBackground, opening.windowBackground)
  );
}

import { describe, expect, it } from 'vitest';
import { DEFAULT_BACKGROUND } from '../settings/BackgroundSettingsControl';
import { hasUnsavedChanges, type EditorChanges, type OutputChoices } from './unsavedChanges';

const opening: OutputChoices = { background: { ...DEFAULT_BACKGROUND }, windowBackground: { removeBackground: true, keepShadow: false } };
const untouched: EditorChanges = { ...opening, imageEdits: 0, undoSteps: 0, cropDraft: null };

describe('hasUnsavedChanges', () => {
  it.each<[string, Partial<EditorChanges>, boolean]>([
    ['nothing changed', {}, false],
    ['the same choices as fresh copies', { background: { ...DEFAULT_BACKGROUND }, windowBackground: { removeBackground: true, keepShadow: false } }, false],
    ['a crop or rotation applied, even with nothing left to undo', { imageEdits: 1 }, true],
    ['an annotation to undo', { undoSteps: 1 }, true],
    ['a crop still open', { cropDraft: { x: 0, y: 0, width: 1, height: 1 } }, true],
    ['another background', { background: { ...DEFAULT_BACKGROUND, padding: 'large' } }, true],
    ['the window shadow kept', { windowBackground: { removeBackground: true, keepShadow: true } }, true],
  ])('%s', (_name, changes, expected) => {
    expect(hasUnsavedChanges({ ...untouched, ...changes }, opening)).toBe(expected);
  });
});

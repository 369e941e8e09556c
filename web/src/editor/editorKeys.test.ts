import { describe, expect, it } from 'vitest';
import { editorKeyAction, shortcutAction, type KeyContext, type KeyInput } from './editorKeys';

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, repeat: false, isComposing: false, defaultPrevented: false, ...mods });
const ctx = (c: Partial<KeyContext> = {}): KeyContext => ({
  focus: 'none',
  dialogOpen: false,
  historyPending: false,
  hostPending: false,
  hostUpdatingSelection: false,
  outputRunning: false,
  hdrPreparing: false,
  popoverOpen: false,
  gesture: false,
  tool: 'select',
  cropDraft: false,
  selection: false,
  ...c,
});
const ctrl = { ctrlKey: true };

describe('editor keys', () => {
  it.each<[string, KeyInput, Partial<KeyContext>, ReturnType<typeof editorKeyAction>]>([
    ['Escape in a fresh editor closes', key('Escape'), {}, { type: 'close' }],
    ['Escape with a selection clears it', key('Escape'), { selection: true }, { type: 'clearSelection' }],
    ['Escape in crop mode cancels the crop first', key('Escape'), { tool: 'crop', cropDraft: true, selection: true }, { type: 'cancelCrop' }],
    ['Escape ends a running gesture', key('Escape'), { gesture: true, selection: true }, { type: 'cancelGesture' }],
    ['Escape closes an open panel', key('Escape'), { popoverOpen: true, selection: true }, { type: 'closePopovers' }],
    ['Escape while history is pending asks to discard', key('Escape'), { historyPending: true }, { type: 'openDiscard' }],
    ['other editor keys are swallowed while history is pending', key('z', ctrl), { historyPending: true }, { type: 'swallow' }],
    ['Enter on a focused control still works while pending', key('Enter'), { historyPending: true, focus: 'control' }, null],
    ['Escape cancels a host operation', key('Escape'), { hostPending: true }, { type: 'cancelHost' }],
    ['everything else waits for the host', key('a'), { hostPending: true }, { type: 'swallow' }],
    ['a selection update swallows all but Escape', key('Delete'), { hostUpdatingSelection: true, selection: true }, { type: 'swallow' }],
    ['Escape cancels an HDR preparation', key('Escape'), { hdrPreparing: true }, { type: 'cancelHdr' }],
    ['a running output swallows editor keys', key('Delete'), { outputRunning: true, selection: true }, { type: 'swallow' }],
    ['Control+Z undoes', key('z', ctrl), {}, { type: 'undo' }],
    ['Shift+Control+Z redoes', key('Z', { ctrlKey: true, shiftKey: true }), {}, { type: 'redo' }],
    ['Control+Z with a crop draft drops the draft', key('z', ctrl), { tool: 'crop', cropDraft: true }, { type: 'discardCropDraft' }],
    ['no redo while a crop draft exists', key('z', { ctrlKey: true, shiftKey: true }), { tool: 'crop', cropDraft: true }, null],
    ['Enter applies a crop draft', key('Enter'), { tool: 'crop', cropDraft: true }, { type: 'applyCrop' }],
    ['Enter on a focused button is its own', key('Enter'), { tool: 'crop', cropDraft: true, focus: 'control' }, null],
    ['arrows nudge by one pixel', key('ArrowLeft'), { selection: true }, { type: 'nudge', dx: -1, dy: 0 }],
    ['Shift+arrows nudge by ten', key('ArrowDown', { shiftKey: true }), { selection: true }, { type: 'nudge', dx: 0, dy: 10 }],
    ['Backspace deletes the selection', key('Backspace'), { selection: true }, { type: 'delete' }],
    ['Space pans', key(' '), {}, { type: 'panStart' }],
    ['Space in a text field types', key(' '), { focus: 'text' }, null],
    ['keys during composition are left alone', key('Escape', { isComposing: true }), {}, null],
    ['keys while the smaller-copy dialog is open are left alone', key('Escape'), { dialogOpen: true }, null],
  ])('%s', (_name, event, context, expected) => {
    expect(editorKeyAction(event, ctx(context))).toEqual(expected);
  });

  it.each<[string, KeyInput, Partial<KeyContext>, ReturnType<typeof shortcutAction>]>([
    ['Control+C with a selection copies the annotation', key('c', ctrl), { selection: true }, 'elementCopy'],
    ['Control+C without one copies the image', key('c', ctrl), {}, 'copyImage'],
    ['Shift+Control+C copies the image', key('C', { ctrlKey: true, shiftKey: true }), { selection: true }, 'copyImage'],
    ['Control+X cuts', key('x', ctrl), { selection: true }, 'elementCut'],
    ['Control+D duplicates', key('d', ctrl), { selection: true }, 'elementDuplicate'],
    ['Control+V pastes without a selection', key('v', ctrl), {}, 'elementPaste'],
    ['Control+S saves', key('s', ctrl), {}, 'save'],
    ['Shift+Control+S saves as', key('S', { ctrlKey: true, shiftKey: true }), {}, 'saveAs'],
    ['Control+Enter completes', key('Enter', ctrl), {}, 'complete'],
    ['Shift+Control+Enter does not', key('Enter', { ctrlKey: true, shiftKey: true }), {}, null],
    ['Control with Alt is not a shortcut', key('c', { ctrlKey: true, altKey: true }), {}, null],
    ['key repeats never start an action', key('s', { ctrlKey: true, repeat: true }), {}, null],
    ['nothing while history is pending', key('s', ctrl), { historyPending: true }, null],
    ['nothing while an output runs', key('Enter', ctrl), { outputRunning: true }, null],
    ['nothing from a text field', key('c', ctrl), { focus: 'text', selection: true }, null],
  ])('%s', (_name, event, context, expected) => {
    expect(shortcutAction(event, ctx(context))).toBe(expected);
  });
});

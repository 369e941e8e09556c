import { describe, expect, it } from 'vitest';
import { translate } from '../../i18n';
import { context, display, makeElement } from '../testing/context';
import { controlsTop, hintPlacement, modeHintText, pointerOptions, type ModeHintInputs } from './overlayRules';

const t = (key: Parameters<typeof translate>[1], values?: Parameters<typeof translate>[2]) => translate('en', key, values);

describe('controlsTop', () => {
  it.each([
    ['no menu bar', [], 12],
    ['a menu bar 24 points high on this display', [makeElement('bar', { kind: 'menuBar', framePoints: { x: 0, y: 0, width: 1440, height: 24 } })], 32],
    ['a menu bar of another display', [makeElement('bar', { kind: 'menuBar', displayId: 'side', framePoints: { x: 1440, y: 0, width: 1920, height: 24 } })], 12],
    ['a 2-point strip', [makeElement('bar', { kind: 'menuBar', framePoints: { x: 0, y: 0, width: 1440, height: 2 } })], 12],
  ])('%s', (_name, uiElements, expected) => {
    expect(controlsTop({ ...context, uiElements }, display)).toBe(expected);
  });
});

describe('hintPlacement on a 1440-point page with controls at 12', () => {
  it.each([
    ['far below the controls', { x: 100, y: 85 }, 'center', 'center'],
    ['near the top on the left half', { x: 100, y: 84 }, 'center', 'right'],
    ['near the top on the right half', { x: 1000, y: 10 }, 'center', 'left'],
    ['staying left within 48 points past the middle', { x: 680, y: 10 }, 'left', 'left'],
    ['leaving left beyond the band', { x: 600, y: 10 }, 'left', 'right'],
    ['staying right within 48 points past the middle', { x: 760, y: 10 }, 'right', 'right'],
    ['leaving right beyond the band', { x: 800, y: 10 }, 'right', 'left'],
  ] as const)('%s', (_name, pointer, current, expected) => {
    expect(hintPlacement(pointer, 1440, 12, current)).toBe(expected);
  });
});

describe('pointerOptions', () => {
  const base = { windowRecording: false, hoveredElement: false, resizing: false, altHeld: false, textCapture: false, defaultLaunch: true };
  it('screenshots snap to and auto-select windows and elements, and capture after a commit', () => {
    expect(pointerOptions({ ...base, workflow: 'screenshot' })).toEqual({
      windowSnapping: true,
      windowAutoSelect: true,
      uiElementAutoSelect: true,
      uiElementSnapping: true,
      preserveUiElementOnMiss: false,
      emptyClickSelectsDisplay: false,
      regionSnapping: false,
      forceRegionSnapping: false,
      commitTargetAsRegion: true,
      captureAfterCommit: true,
      regionSelectionEnabled: true,
    });
  });

  it('recordings snap regions, select the display on an empty click and never auto-select windows', () => {
    expect(pointerOptions({ ...base, workflow: 'recording', windowRecording: true, altHeld: true })).toMatchObject({
      windowSnapping: true,
      windowAutoSelect: false,
      uiElementAutoSelect: false,
      emptyClickSelectsDisplay: true,
      regionSnapping: true,
      forceRegionSnapping: true,
      commitTargetAsRegion: true,
      captureAfterCommit: false,
    });
  });

  it.each([
    ['a text capture', { textCapture: true }, false],
    ['a repeat launch', { defaultLaunch: false }, false],
  ])('%s keeps a clicked target as it is', (_name, patch, asRegion) => {
    expect(pointerOptions({ ...base, workflow: 'screenshot', ...patch }).commitTargetAsRegion).toBe(asRegion);
  });

  it('holding Alt forces snapping only while region snapping applies', () => {
    expect(pointerOptions({ ...base, workflow: 'screenshot', altHeld: true }).forceRegionSnapping).toBe(false);
    expect(pointerOptions({ ...base, workflow: 'screenshot', altHeld: true, resizing: true }).forceRegionSnapping).toBe(true);
  });
});

describe('modeHintText', () => {
  const inputs: ModeHintInputs = {
    workflow: 'screenshot',
    textCapture: false,
    recordingBarShown: false,
    elementStatus: 'idle',
    shiftSelection: false,
    shiftSelectionFailed: false,
    elementSelectionAvailable: true,
    windowPicking: true,
  };
  it.each<[string, Partial<ModeHintInputs>, string]>([
    ['an element lookup', { elementStatus: 'resolving', textCapture: true }, 'Finding element bounds… · Esc to cancel'],
    ['a Shift selection', { shiftSelection: true }, 'Move to extend · Click or Enter to confirm · Release Shift to cancel · Esc exits'],
    ['a failed Shift selection', { shiftSelection: true, shiftSelectionFailed: true }, 'Element unavailable · Using pointer bounds · Click or Enter to confirm · Release Shift to cancel'],
    ['a freehand fallback', { elementStatus: 'fallback' }, 'Element unavailable · using freehand selection'],
    ['a text capture', { textCapture: true }, 'Capture text'],
    ['the recording bar', { workflow: 'recording', recordingBarShown: true }, 'Click Start recording or press Enter · S opens settings · Tab switches to Screenshot · Esc exits'],
    ['recording', { workflow: 'recording' }, 'Record mode · Click a target or drag a region · Double-click the selection or press Enter to start · S opens settings · Tab switches to Screenshot · Esc exits'],
    ['a screenshot', {}, 'Screenshot mode · Click a target or drag a region · Hold Shift and move to select elements, click to confirm · Resize before your first edit · S opens settings · Tab switches to Record · Esc exits'],
    ['recording where no window can be picked', { workflow: 'recording', windowPicking: false }, 'Record mode · Drag a region (this Wayland session does not let Velmora pick windows) · Double-click the selection or press Enter to start · S opens settings · Tab switches to Screenshot · Esc exits'],
    ['a screenshot where no window can be picked', { windowPicking: false }, 'Screenshot mode · Drag a region (this Wayland session does not let Velmora pick windows) · Hold Shift and move to select elements, click to confirm · Resize before your first edit · S opens settings · Tab switches to Record · Esc exits'],
  ])('%s', (_name, patch, text) => {
    expect(modeHintText(t, { ...inputs, ...patch })).toBe(text);
  });
});

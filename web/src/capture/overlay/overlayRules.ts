// The overlay page's small decisions, kept pure so each can be checked alone.
import type { Translate } from '../../i18n';
import type { LaunchIntent } from '../launchIntent';
import type { ElementDragStatus } from '../elementDrag/ElementDragController';
import type { PointerOptions } from '../selection/selectionState';
import type { CaptureContextPayload, DisplayInfo, Point } from '../types';

export type Workflow = 'screenshot' | 'recording';
export type HintPlacement = 'center' | 'left' | 'right';

const CONTROLS_MARGIN = 12;
const MENU_BAR_GAP = 8;
const HINT_CENTER_DISTANCE = 72;
const HINT_HYSTERESIS = 48;

/** Where the fixed controls sit: below a menu bar listed on this display, else 12 points from the top. */
export function controlsTop(context: CaptureContextPayload, display: DisplayInfo): number {
  let top = CONTROLS_MARGIN;
  for (const element of context.uiElements) {
    if (element.kind !== 'menuBar' || element.displayId !== display.id) continue;
    const bottom = element.framePoints.y + element.framePoints.height - display.framePoints.y;
    top = Math.max(top, bottom + MENU_BAR_GAP);
  }
  return top;
}

/**
 * Moves the mode hint out of the pointer's way while the pointer is near the
 * top of the page; the 48-point band keeps it from flipping sides at the centre.
 */
export function hintPlacement(pointer: Point, width: number, top: number, current: HintPlacement): HintPlacement {
  if (pointer.y > top + HINT_CENTER_DISTANCE) return 'center';
  const half = width / 2;
  if (current === 'left' && pointer.x >= half - HINT_HYSTERESIS) return 'left';
  if ((current === 'right' && pointer.x <= half + HINT_HYSTERESIS) || pointer.x < half) return 'right';
  return 'left';
}

export type OptionInputs = {
  workflow: Workflow;
  windowRecording: boolean;
  hoveredElement: boolean;
  resizing: boolean;
  altHeld: boolean;
  textCapture: boolean;
  defaultLaunch: boolean;
};

export function pointerOptions(inputs: OptionInputs): PointerOptions {
  const screenshot = inputs.workflow === 'screenshot';
  const recording = inputs.workflow === 'recording';
  const windowSnapping = screenshot || inputs.windowRecording;
  const ui = screenshot || inputs.hoveredElement;
  const regionSnapping = recording || inputs.resizing;
  return {
    windowSnapping,
    windowAutoSelect: screenshot && windowSnapping,
    uiElementAutoSelect: ui,
    uiElementSnapping: ui,
    preserveUiElementOnMiss: inputs.hoveredElement,
    emptyClickSelectsDisplay: recording,
    regionSnapping,
    forceRegionSnapping: inputs.altHeld && regionSnapping,
    commitTargetAsRegion: recording || (screenshot && !inputs.textCapture && inputs.defaultLaunch),
    captureAfterCommit: screenshot,
    regionSelectionEnabled: true,
  };
}

/** Element selection works in screenshots of an ordinary launch on a desktop with element hit testing (AT-SPI). */
export function elementSelectionAvailable(workflow: Workflow, launch: LaunchIntent, platform: string | undefined): boolean {
  return workflow === 'screenshot' && launch.kind === 'default' && platform === 'linux';
}

export type ModeHintInputs = {
  workflow: Workflow;
  textCapture: boolean;
  recordingBarShown: boolean;
  elementStatus: ElementDragStatus;
  shiftSelection: boolean;
  shiftSelectionFailed: boolean;
  elementSelectionAvailable: boolean;
  /** Whether a click can pick another program's window (a Wayland session lists none to its clients). */
  windowPicking: boolean;
};

export function modeHintText(t: Translate, inputs: ModeHintInputs): string {
  if (inputs.elementStatus === 'resolving') return t('capture.elementBoundsResolving');
  if (inputs.shiftSelection) {
    return t(inputs.shiftSelectionFailed ? 'capture.elementShiftFallback' : 'capture.elementShiftSelection');
  }
  if (inputs.elementStatus === 'fallback' && inputs.elementSelectionAvailable) return t('capture.elementFreehandFallback');
  if (inputs.textCapture) return t('ocr.captureText');
  const mode = t(inputs.workflow === 'screenshot' ? 'capture.screenshot' : 'capture.record');
  const targetMode = t(inputs.workflow === 'screenshot' ? 'capture.record' : 'capture.screenshot');
  if (inputs.workflow === 'recording') {
    return inputs.recordingBarShown
      ? t('capture.recordingReadyHint', { targetMode })
      : t(inputs.windowPicking ? 'capture.recordingModeHint' : 'capture.recordingRegionModeHint', { mode, targetMode });
  }
  return t(inputs.windowPicking ? 'capture.modeHint' : 'capture.regionModeHint', { mode, targetMode });
}

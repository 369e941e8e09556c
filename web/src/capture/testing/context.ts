// A small desktop for the selection tests: one 1440 x 900 point display at
// scale 2 with two overlapping windows and two elements under one point.
import type { CaptureContextPayload, DisplayInfo, UiElementInfo, WindowInfo } from '../types';

export const display: DisplayInfo = {
  id: 'main',
  framePoints: { x: 0, y: 0, width: 1440, height: 900 },
  scaleFactor: 2,
  pixelSize: { width: 2880, height: 1800 },
  isPrimary: true,
};

export const secondDisplay: DisplayInfo = {
  id: 'side',
  framePoints: { x: 1440, y: 0, width: 1920, height: 1080 },
  scaleFactor: 1,
  pixelSize: { width: 1920, height: 1080 },
  isPrimary: false,
};

export function makeWindow(id: string, patch: Partial<WindowInfo> = {}): WindowInfo {
  return {
    id,
    displayId: 'main',
    ownerPid: 100,
    ownerName: 'Terminal',
    title: id,
    framePoints: { x: 100, y: 100, width: 400, height: 300 },
    layer: 0,
    zIndex: 0,
    isOnScreen: true,
    ...patch,
  };
}

export function makeElement(id: string, patch: Partial<UiElementInfo> = {}): UiElementInfo {
  return {
    id,
    displayId: 'main',
    kind: 'webElement',
    framePoints: { x: 120, y: 120, width: 80, height: 30 },
    zIndex: 0,
    ...patch,
  };
}

export const front = makeWindow('front', { zIndex: 1, framePoints: { x: 100, y: 100, width: 400, height: 300 } });
export const back = makeWindow('back', { zIndex: 5, framePoints: { x: 300, y: 200, width: 600, height: 500 } });

export const context: CaptureContextPayload = {
  permission: 'granted',
  displays: [display, secondDisplay],
  windows: [front, back],
  uiElements: [],
};

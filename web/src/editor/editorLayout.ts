// The editor's arithmetic in view pixels: where the output sits in its frame,
// zoom and pan with their limits, the top bar's place and the geometry hint.
export type Box = { x: number; y: number; width: number; height: number };
export type Size = { width: number; height: number };
export type View = { zoom: number; offset: { x: number; y: number } };

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 8;
export const ZOOM_STEP = 1.25;
export const FIT_VIEW: View = { zoom: 1, offset: { x: 0, y: 0 } };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The history window's preview: inset from the window edges, more at the top for the top bar. */
export function historyPreviewRect(window: Size): Box {
  const side = Math.min(24, window.width / 8);
  const top = Math.min(88, window.height / 4);
  const bottom = Math.min(24, window.height / 8);
  return { x: side, y: top, width: window.width - 2 * side, height: window.height - top - bottom };
}

/** What a fitted output keeps free at the frame's edge. */
export const FRAME_EDGE = 14;

/**
 * The output fitted into the preview rect, centred. A tall region capture is
 * fitted to the width and aligned to the top instead, so it stays readable;
 * when that would run past the bottom of `frame` (a scrolling capture), it is
 * made smaller until it fits between `top` and the frame's bottom edge, moving
 * up no further than it must. `shrunk` says so. `maxScale` keeps a small
 * output from being enlarged past it.
 */
export function fitOutput(
  preview: Box,
  output: Size,
  region: boolean,
  { frame, top = FRAME_EDGE, maxScale = Infinity }: { frame?: Size; top?: number; maxScale?: number } = {},
): Box & { scale: number; shrunk: boolean } {
  const tall = region && output.height / output.width > (preview.height / preview.width) * 1.01;
  const fitted = tall ? preview.width / output.width : Math.min(preview.width / output.width, preview.height / output.height);
  let scale = Math.min(fitted, maxScale);
  let y = tall ? preview.y : preview.y + (preview.height - output.height * scale) / 2;
  let shrunk = false;
  if (tall && frame) {
    const bottom = frame.height - FRAME_EDGE;
    if (y + output.height * scale > bottom) {
      const room = Math.max(bottom - top, 1);
      scale = Math.min(scale, room / output.height);
      y = clamp(preview.y, top, bottom - output.height * scale);
      shrunk = true;
    }
  }
  const width = output.width * scale;
  const height = output.height * scale;
  const x = preview.x + (preview.width - width) / 2;
  return { x, y, width, height, scale, shrunk };
}

export const clampZoom = (zoom: number) => clamp(zoom, MIN_ZOOM, MAX_ZOOM);

/** The factor one wheel event zooms by; line and page deltas count as pixels first. */
export function wheelZoomFactor(deltaY: number, deltaMode: number, frameHeight: number): number {
  const pixels = deltaMode === 1 ? deltaY * 16 : deltaMode === 2 ? deltaY * frameHeight : deltaY;
  return Math.exp(-clamp(pixels, -240, 240) * 0.002);
}

/** The stage's rect for a view: scaled about the content rect's centre, then moved by the offset. */
export function stageRect(content: Box, view: View): Box {
  const width = content.width * view.zoom;
  const height = content.height * view.zoom;
  return {
    x: content.x + content.width / 2 - width / 2 + view.offset.x,
    y: content.y + content.height / 2 - height / 2 + view.offset.y,
    width,
    height,
  };
}

function limitAxis(offset: number, start: number, length: number, frameLength: number, unpanned: number) {
  const lo = Math.min(0, frameLength - length, unpanned);
  const hi = Math.max(0, frameLength - length, unpanned);
  return clamp(start, lo, hi) - start + offset;
}

/** Keeps a zoomed-in stage against the frame edges: it cannot be dragged away from them. */
export function limitPan(content: Box, view: View, frame: Size): View {
  const unpanned = stageRect(content, { zoom: view.zoom, offset: { x: 0, y: 0 } });
  const stage = stageRect(content, view);
  return {
    zoom: view.zoom,
    offset: {
      x: limitAxis(view.offset.x, stage.x, stage.width, frame.width, unpanned.x),
      y: limitAxis(view.offset.y, stage.y, stage.height, frame.height, unpanned.y),
    },
  };
}

/** Zooms by `factor`, keeping the stage point under `anchor` (frame pixels) in place. */
export function zoomAbout(content: Box, view: View, factor: number, anchor: { x: number; y: number }, frame: Size): View {
  const zoom = clampZoom(view.zoom * factor);
  const stage = stageRect(content, view);
  const ratio = zoom / view.zoom;
  const left = anchor.x - (anchor.x - stage.x) * ratio;
  const top = anchor.y - (anchor.y - stage.y) * ratio;
  const unpanned = stageRect(content, { zoom, offset: { x: 0, y: 0 } });
  return limitPan(content, { zoom, offset: { x: left - unpanned.x, y: top - unpanned.y } }, frame);
}

export const TOOLBAR_DEFAULT_WIDTH = 680;
export const TOOLBAR_GAP = 10;

export type ToolbarPlacement = Box & { side: 'above' | 'below' };

/** The top bar over the preview rect: above it when it fits, else below, always inside the frame. */
export function toolbarPlacement(frame: Size, preview: Box, measured: Partial<Size> = {}, drag = { x: 0, y: 0 }): ToolbarPlacement {
  const available = frame.width - 24;
  const narrow = available < 700;
  const width = Math.max(0, narrow ? available : Math.min(measured.width ?? TOOLBAR_DEFAULT_WIDTH, available));
  const height = measured.height ?? (narrow ? 92 : 46);
  const aboveY = preview.y - TOOLBAR_GAP - height;
  const side = aboveY >= 0 ? 'above' : 'below';
  const baseY = side === 'above' ? aboveY : preview.y + preview.height + TOOLBAR_GAP;
  const x = clamp(preview.x + preview.width / 2 - width / 2 + drag.x, 0, Math.max(0, frame.width - width));
  const y = clamp(baseY + drag.y, 0, Math.max(0, frame.height - height));
  return { x, y, width, height, side };
}

const PANEL_EDGE = 14;
const PANEL_MAX = 640;

/** Which side of the toolbar a panel opens on, and how tall it may be there. */
export function panelPlacement(toolbar: ToolbarPlacement, frameHeight: number, wanted: number): { side: 'above' | 'below'; maxHeight: number } {
  const need = Math.min(PANEL_MAX, wanted + 2);
  const room = { above: toolbar.y - PANEL_EDGE, below: frameHeight - (toolbar.y + toolbar.height) - PANEL_EDGE };
  const away = toolbar.side;
  const other = away === 'above' ? 'below' : 'above';
  const side = room[away] >= need ? away : room[other] >= need || room[other] > room[away] ? other : away;
  return { side, maxHeight: Math.max(0, Math.min(need, room[side])) };
}

/** The geometry hint's text value: pixels, or points with at most three decimals. */
export function dimensionText(pixels: number, unit: 'pixels' | 'points', scaleFactor: number): string {
  if (unit === 'pixels') return String(Math.round(pixels));
  const points = pixels / (scaleFactor > 0 ? scaleFactor : 1);
  return String(Math.round(points * 1000) / 1000);
}

/** The hint sits 12 pixels from the pointer, flipping left and up near the far edges. */
export function hintOffset(pointer: { x: number; y: number }, stage: Size): { left: boolean; up: boolean; dx: number; dy: number } {
  const left = pointer.x > stage.width * 0.72;
  const up = pointer.y > stage.height * 0.82;
  return { left, up, dx: left ? -12 : 12, dy: up ? -12 : 12 };
}

// Where a draggable preflight panel first appears and how it stays inside
// the window.
export type PanelSize = { width: number; height: number };
export type PanelPoint = { x: number; y: number };
export type PanelAnchor = { x: number; y: number; width: number; height: number };

export const PANEL_GAP = 12;
export const PANEL_ROOM = 16;
export const PANEL_INSET = 8;

export function besideAnchor(anchor: PanelAnchor | null, panel: PanelSize, view: PanelSize): PanelPoint {
  if (!anchor) return { x: (view.width - panel.width) / 2, y: PANEL_GAP };
  const right = anchor.x + anchor.width;
  if (view.width - right >= panel.width + PANEL_ROOM) return { x: right + PANEL_GAP, y: PANEL_GAP };
  if (anchor.x >= panel.width + PANEL_ROOM) return { x: anchor.x - panel.width - PANEL_GAP, y: PANEL_GAP };
  return { x: view.width - panel.width - PANEL_GAP, y: PANEL_GAP };
}

export function clampPanel(point: PanelPoint, panel: PanelSize, view: PanelSize): PanelPoint {
  const clamp = (value: number, size: number, room: number) =>
    Math.max(PANEL_INSET, Math.min(value, room - size - PANEL_INSET));
  return { x: clamp(point.x, panel.width, view.width), y: clamp(point.y, panel.height, view.height) };
}

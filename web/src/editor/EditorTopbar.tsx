// The top bar's box: placed above or below the screenshot, closing its menu on
// a press elsewhere, with the tool options panel kept under the active tool.
import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import { useAnchoredPanel } from './anchoredPanel';
import type { Size, ToolbarPlacement } from './editorLayout';

export type EditorTopbarProps = {
  placement: ToolbarPlacement;
  frame: Size;
  /** The open menu, if any. */
  menu: string | null;
  onPressOutside: () => void;
  toolbarRef: RefObject<HTMLDivElement | null>;
  /** Changes when the active tool, and so the panel's anchor, changes. */
  anchorKey: unknown;
  toolbar: ReactNode;
  /** The active tool's options; null while they are not shown. */
  toolOptions: ReactNode | null;
  /** The colour panel, placed under the tool options' palette button; null while closed. */
  colorPanel: ReactNode | null;
  /** Other panels of the bar: the QR results. */
  children: ReactNode;
};

export function EditorTopbar({ placement: toolbar, frame, menu, onPressOutside, toolbarRef, anchorKey, toolbar: toolbarRow, toolOptions, colorPanel, children }: EditorTopbarProps) {
  const topbarRef = useRef<HTMLDivElement>(null);
  const toolOptionsRef = useRef<HTMLDivElement>(null);
  const toolOptionsPlace = useAnchoredPanel(toolOptionsRef, () => toolbarRef.current?.querySelector('.editor-toolbar__button[aria-pressed="true"]'), anchorKey);
  const colorPanelRef = useRef<HTMLDivElement>(null);
  const colorPanelPlace = useAnchoredPanel(
    colorPanelRef,
    () => toolOptionsRef.current?.querySelector('.editor-option--palette'),
    `${String(anchorKey)}:${colorPanel !== null}`,
  );

  // A press outside the top bar closes its menu.
  const pressOutside = useRef(onPressOutside);
  pressOutside.current = onPressOutside;
  useEffect(() => {
    if (menu === null) return;
    const press = (e: PointerEvent) => {
      if (!topbarRef.current?.contains(e.target as Node)) pressOutside.current();
    };
    window.addEventListener('pointerdown', press, true);
    return () => window.removeEventListener('pointerdown', press, true);
  }, [menu]);

  return (
    <div
      ref={topbarRef}
      className="annotation-editor__topbar"
      // Panels open away from the screenshot, so the toolbar row stays where it was placed.
      style={toolbar.side === 'above' ? { left: toolbar.x, bottom: frame.height - toolbar.y - toolbar.height, maxWidth: frame.width - 24 } : { left: toolbar.x, top: toolbar.y, maxWidth: frame.width - 24 }}
      data-side={toolbar.side}
    >
      {toolbarRow}
      {toolOptions && (
        <div ref={toolOptionsRef} className="editor-tool-options-anchor" style={toolOptionsPlace}>
          {toolOptions}
        </div>
      )}
      {colorPanel !== null && (
        <div ref={colorPanelRef} className="editor-tool-options-anchor" style={colorPanelPlace}>
          {colorPanel}
        </div>
      )}
      {children}
    </div>
  );
}

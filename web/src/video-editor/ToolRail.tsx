// The "Creator tools" rail and the inspector of the open tool. Every panel of
// an offered tool stays mounted while hidden, so a caption generation or an
// auto-focus run goes on while another tool is shown.
import { memo, useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { useI18n } from '../i18n';
import { EditorIcon } from '../shared/widgets';
import type { CreatorTool, ToolId } from './creatorTools';

export type ToolRailProps = {
  tools: CreatorTool[];
  openTool: ToolId | null;
  /** Title parameters, e.g. the retake count. */
  titleValues: Partial<Record<ToolId, Record<string, string | number>>>;
  disabled: boolean;
  panels: Partial<Record<ToolId, ReactNode>>;
  onOpen(tool: ToolId | null): void;
};

// A hidden panel is not drawn again for the editor's changes: with every panel
// re-rendered on each edit, an edit of a long project costs more than a frame.
// Its own state still renders it (a running job's progress), and it catches up
// with the project when it is shown. Edits are blocked while a panel's job
// runs, so no job works from a project that moved on under a hidden panel.
const ToolPanel = memo(
  function ToolPanel({ children }: { shown: boolean; children: ReactNode }) {
    return <>{children}</>;
  },
  (before, after) => !before.shown && !after.shown,
);

const railButtonOf = (rail: HTMLElement | null, id: ToolId) => rail?.querySelector<HTMLButtonElement>(`button[data-tool="${id}"]`) ?? null;

export function ToolRail({ tools, openTool, titleValues, disabled, panels, onOpen }: ToolRailProps) {
  const { t } = useI18n();
  const rail = useRef<HTMLElement | null>(null);
  const heading = useRef<HTMLHeadingElement | null>(null);
  const opened = useRef<ToolId | null>(null);
  const open = tools.find((tool) => tool.id === openTool) ?? null;

  // The heading takes the focus when a tool opens, not on every render.
  useEffect(() => {
    if (open && opened.current !== open.id) heading.current?.focus();
    opened.current = open?.id ?? null;
  }, [open]);

  // A tool that is no longer offered closes; if its panel held the focus, the rail takes it.
  useEffect(() => {
    if (openTool === null || open) return;
    onOpen(null);
    const active = document.activeElement;
    if (active === null || active === document.body || !active.isConnected) {
      rail.current?.querySelector<HTMLButtonElement>('button[data-tool]:not(:disabled)')?.focus();
    }
  }, [openTool, open, onOpen]);

  const close = () => {
    if (!open) return;
    const id = open.id;
    onOpen(null);
    railButtonOf(rail.current, id)?.focus();
  };

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key !== 'Escape' || !open || disabled || event.defaultPrevented) return;
    event.preventDefault();
    close();
  };

  const title = (tool: CreatorTool) => t(tool.title, titleValues[tool.id] ?? null);

  return (
    <div className="video-editor__tools" onKeyDown={onKeyDown}>
      <nav className="video-editor__rail" aria-label={t('editor.creatorTools')} ref={rail}>
        {tools.map((tool) => (
          <button
            key={tool.id}
            type="button"
            data-tool={tool.id}
            className={`video-editor__rail-button${tool.id === openTool ? ' is-open' : ''}`}
            aria-pressed={tool.id === openTool}
            title={title(tool)}
            disabled={disabled}
            onClick={() => onOpen(tool.id === openTool ? null : tool.id)}
          >
            <EditorIcon name={tool.icon} />
            <span>{t(tool.label)}</span>
          </button>
        ))}
      </nav>
      <aside className="video-editor__inspector" hidden={!open} aria-label={open ? title(open) : undefined}>
        {open ? (
          <div className="video-editor__inspector-head">
            <h2 tabIndex={-1} ref={heading}>
              {title(open)}
            </h2>
            <button type="button" className="vl-icon-btn" aria-label={t('editor.closeTool')} title={`${t('editor.closeTool')} (Esc)`} onClick={close}>
              <EditorIcon name="cancel" />
            </button>
          </div>
        ) : null}
        {tools.map((tool) => (
          <div key={tool.id} className="video-editor__tool-panel" data-panel={tool.id} hidden={tool.id !== openTool}>
            <ToolPanel shown={tool.id === openTool}>{panels[tool.id]}</ToolPanel>
          </div>
        ))}
      </aside>
    </div>
  );
}

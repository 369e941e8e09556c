import { forwardRef, useRef, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { TOOLBAR_TOOLS, type ToolName, type WindowOptions } from '../annotations';
import { useI18n } from '../i18n';
import { NativeFileDrag } from '../shared/widgets';
import type { ApplicationDragOrigin } from '../shared/types';
import { BackgroundSettingsControl, type Background } from '../settings/BackgroundSettingsControl';
import type { RasterFormat } from '../annotations/output/editProject';
import { useAnchoredPanel } from './anchoredPanel';
import { MAX_ZOOM, MIN_ZOOM } from './editorLayout';
import { ICON, ICON_SIZE, ICON_STROKE } from './icons';

export type OutputMenu = 'format' | 'background' | 'copy';

export type EditorToolbarProps = {
  tool: ToolName;
  busy: boolean;
  adjusting: boolean;
  canUndo: boolean;
  canRedo: boolean;
  zoom: number;
  cropActive: boolean;
  cropValid: boolean;
  hdr: { available: boolean; on: boolean; tooLarge: boolean; content: boolean; display: 'hdr' | 'sdr' | 'unknown'; liveUnsupported: boolean };
  format: RasterFormat | 'heic';
  hdrFormatOffered: boolean;
  background: Background;
  isWindow: boolean;
  windowBackground: WindowOptions;
  canDrag: boolean;
  menu: OutputMenu | null;
  /** Where an open menu goes: away from the screenshot when there is room, and how tall it may be. */
  menuPlacement: { side: 'above' | 'below'; maxHeight: number };
  copyChevronRef: RefObject<HTMLButtonElement | null>;
  scroll: { tooShort: boolean; unavailable?: string } | null;
  textRecognition: ReactNode;
  onTool: (tool: ToolName) => void;
  onRotate: () => void;
  onApplyCrop: () => void;
  onCancelCrop: () => void;
  onHdr: (on: boolean) => void;
  onUndo: () => void;
  onRedo: () => void;
  onZoomIn: () => void;
  onZoomOut: () => void;
  onZoomReset: () => void;
  onPin: () => void;
  onScroll: () => void;
  onCancel: () => void;
  onExport: (chooseAgain: boolean) => void;
  onComplete: () => void;
  onDrag: (origin: ApplicationDragOrigin) => void;
  onMenu: (menu: OutputMenu) => void;
  onFormat: (format: RasterFormat | 'heic') => void;
  onBackground: (background: Background) => void;
  onWindowBackground: (options: WindowOptions) => void;
  onSmallerCopy: () => void;
  onToolbarDrag: (dx: number, dy: number) => void;
};

const icon = (Icon: (typeof ICON)[keyof typeof ICON]) => <Icon size={ICON_SIZE} strokeWidth={ICON_STROKE} aria-hidden="true" />;

const CONTROLS = 'button:not(:disabled), select:not(:disabled), input:not(:disabled)';
const NOT_DRAGGABLE = 'button, input, select, textarea, label, a, [contenteditable="true"], [role="slider"]';

/** Arrow keys, Home and End move between the enabled controls, wrapping around. */
export function rovingFocus(e: KeyboardEvent<HTMLElement>) {
  if (e.nativeEvent.isComposing) return;
  const target = e.target as HTMLElement;
  if (target.tagName === 'SELECT' || (target.tagName === 'INPUT' && (target as HTMLInputElement).type !== 'checkbox')) return;
  const controls = Array.from(e.currentTarget.querySelectorAll<HTMLElement>(CONTROLS));
  const at = controls.indexOf(target);
  if (at < 0 || controls.length === 0) return;
  const next = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: controls.length - 1 }[e.key];
  if (next === undefined) return;
  e.preventDefault();
  e.stopPropagation();
  controls[(next + controls.length) % controls.length]?.focus();
}

export const EditorToolbar = forwardRef<HTMLDivElement, EditorToolbarProps>(function EditorToolbar(p, ref) {
  const { t } = useI18n();
  const drag = useRef<{ id: number; x: number; y: number } | null>(null);
  const formatChevron = useRef<HTMLButtonElement>(null);
  const backgroundButton = useRef<HTMLSpanElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuAnchor = useAnchoredPanel(
    menuRef,
    () => (p.menu === 'format' ? formatChevron.current : p.menu === 'copy' ? p.copyChevronRef.current : backgroundButton.current),
    p.menu,
  );
  const iconButton = (label: string, glyph: ReactNode, onClick: () => void, extra: { disabled?: boolean; pressed?: boolean; tooltip?: string; className?: string; description?: string } = {}) => (
    <button
      type="button"
      className={`vl-icon-btn editor-toolbar__button ${extra.className ?? ''}`}
      aria-label={label}
      data-tooltip={extra.tooltip ?? label}
      {...(extra.description ? { 'data-detail-tooltip': extra.description, 'aria-description': extra.description } : {})}
      {...(extra.pressed !== undefined ? { 'aria-pressed': extra.pressed } : {})}
      disabled={p.busy || extra.disabled}
      onClick={onClick}
    >
      {glyph}
    </button>
  );
  const displayLine = { hdr: t('hdr.displaySupported'), sdr: t('hdr.displayUnsupported'), unknown: t('hdr.displayUnknown') }[p.hdr.display];
  const problem = p.hdr.on && p.hdr.tooLarge ? t('hdr.tooLarge') : p.hdr.liveUnsupported ? t('hdr.canvasUnsupported') : null;
  const hdrTooltip = !p.hdr.available ? t('hdr.unsupported') : [p.hdr.on ? displayLine : null, problem, t('hdr.tooltip')].filter(Boolean).join('\n');
  const copyTooltip = [`${t('annotation.copyAndClose')} · Control+Enter${p.canDrag ? ` · ${t('delivery.dragImage')}` : ''}`, p.hdr.available && (p.hdr.on || p.hdr.content) ? t('hdr.copySdr') : null].filter(Boolean).join('\n');
  const formats: (RasterFormat | 'heic')[] = ['png', 'jpeg', ...(p.hdrFormatOffered ? (['heic'] as const) : [])];
  return (
    <div className="editor-toolbar-wrap">
      <div
        ref={ref}
        className="annotation-floating-toolbar"
        role="toolbar"
        aria-label={t('annotation.tools')}
        onKeyDown={rovingFocus}
        onPointerDown={(e) => {
          if ((e.target as Element).closest(NOT_DRAGGABLE) && !(e.target as Element).closest('.editor-toolbar__grip')) return;
          drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY };
          e.currentTarget.setPointerCapture?.(e.pointerId);
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d || d.id !== e.pointerId) return;
          p.onToolbarDrag(e.clientX - d.x, e.clientY - d.y);
          drag.current = { id: d.id, x: e.clientX, y: e.clientY };
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      >
        <span className="editor-toolbar__grip" aria-label={t('annotation.dragControls')} data-tooltip={t('annotation.dragControls')}>
          {icon(ICON.grip)}
        </span>
        <span className="editor-toolbar__divider" />
        {TOOLBAR_TOOLS.map((descriptor) => {
          const Glyph = descriptor.icon;
          const hdrTool = p.hdr.on && p.hdr.available && !['mosaic', 'qr', 'crop'].includes(descriptor.id);
          return (
            <span key={descriptor.id}>
              {iconButton(t(descriptor.labelKey), Glyph ? <Glyph size={ICON_SIZE} strokeWidth={ICON_STROKE} aria-hidden="true" /> : null, () => p.onTool(descriptor.id), {
                // The blur and solid covers are chosen among the mosaic options.
                pressed: p.tool === descriptor.id || (descriptor.id === 'mosaic' && (p.tool === 'blur' || p.tool === 'solid')),
                ...(hdrTool ? { className: 'is-hdr', description: t('hdr.drawingMode') } : {}),
              })}
            </span>
          );
        })}
        {iconButton(t('annotation.rotate'), icon(ICON.rotate), p.onRotate)}
        <span ref={backgroundButton}>
          {iconButton(t('annotation.backgroundOptions'), icon(ICON.background), () => p.onMenu('background'), { pressed: p.menu === 'background' })}
        </span>
        {p.cropActive && (
          <>
            <button type="button" className="vl-btn vl-btn--sm vl-btn--primary editor-toolbar__crop" autoFocus disabled={p.busy || !p.cropValid} aria-label={t('annotation.cropApply')} data-tooltip={t('annotation.cropApplyHint')} onClick={p.onApplyCrop}>
              {icon(ICON.check)}
            </button>
            <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary editor-toolbar__crop" disabled={p.busy} aria-label={t('annotation.cropCancel')} data-tooltip={t('annotation.cropCancelHint')} onClick={p.onCancelCrop}>
              {icon(ICON.cancel)}
            </button>
          </>
        )}
        <span className="editor-toolbar__divider" />
        <button
          type="button"
          role="switch"
          aria-checked={p.hdr.on && p.hdr.available}
          aria-label={t('hdr.enable')}
          className="vl-btn vl-btn--sm editor-toolbar__hdr"
          disabled={p.busy || !p.hdr.available}
          data-tooltip={hdrTooltip}
          onClick={() => p.onHdr(!p.hdr.on)}
        >
          {icon(ICON.hdr)}
          <span>HDR</span>
          {p.hdr.on && p.hdr.available && icon(p.hdr.display === 'hdr' ? ICON.hdrDisplay : p.hdr.display === 'sdr' ? ICON.sdrDisplay : ICON.display)}
        </button>
        {!p.adjusting && (
          <>
            <span className="editor-toolbar__divider" />
            {iconButton(t('annotation.undo'), icon(ICON.undo), p.onUndo, { disabled: !p.canUndo })}
            {iconButton(t('annotation.redo'), icon(ICON.redo), p.onRedo, { disabled: !p.canRedo })}
            <span role="group" aria-label={t('annotation.zoomControls')} className="editor-toolbar__zoom">
              {iconButton(t('annotation.zoomOut'), icon(ICON.minus), p.onZoomOut, { disabled: p.zoom <= MIN_ZOOM })}
              <button type="button" className="vl-btn vl-btn--sm editor-toolbar__zoom-level" aria-label={t('annotation.zoomReset')} data-tooltip={t('annotation.zoomLevel', { percent: Math.round(p.zoom * 100) })} disabled={p.busy} onClick={p.onZoomReset}>
                {Math.round(p.zoom * 100)}%
              </button>
              {iconButton(t('annotation.zoomIn'), icon(ICON.plus), p.onZoomIn, { disabled: p.zoom >= MAX_ZOOM })}
            </span>
          </>
        )}
        <span className="editor-toolbar__divider" />
        {iconButton(t('annotation.pinScreenshot'), icon(ICON.pin), p.onPin)}
        {p.scroll &&
          iconButton(t('capture.scrollingScreenshot'), icon(ICON.scroll), p.onScroll, {
            disabled: p.scroll.tooShort || p.scroll.unavailable !== undefined,
            tooltip: p.scroll.unavailable ?? (p.scroll.tooShort ? t('capture.scrollRegionTooShort', { height: 120 }) : t('capture.scrollingScreenshot')),
          })}
        {p.textRecognition}
        {iconButton(t('annotation.cancel'), icon(ICON.cancel), p.onCancel)}
        <span className="editor-toolbar__pair">
          <button
            type="button"
            className="vl-btn vl-btn--sm vl-btn--secondary editor-toolbar__export"
            aria-label={t('annotation.saveAndClose')}
            data-tooltip={`${t('annotation.saveAndClose')} · Control+S`}
            disabled={p.busy}
            onClick={(e) => p.onExport(e.shiftKey)}
          >
            {icon(ICON.export)}
            <span>{t('annotation.save')}</span>
          </button>
          <button ref={formatChevron} type="button" className="vl-icon-btn editor-toolbar__chevron" aria-label={t('annotation.saveOptions')} aria-haspopup="dialog" aria-expanded={p.menu === 'format'} data-tooltip={t('annotation.saveOptions')} disabled={p.busy} onClick={() => p.onMenu('format')}>
            {icon(ICON.chevron)}
          </button>
        </span>
        <span className="editor-toolbar__pair">
          {p.canDrag ? (
            <NativeFileDrag label={t('annotation.copy')} title={copyTooltip} disabled={p.busy} className="vl-btn vl-btn--sm vl-btn--primary editor-toolbar__copy" onClick={p.onComplete} onDrag={p.onDrag}>
              {icon(ICON.copy)}
              <span>{t('annotation.copy')}</span>
            </NativeFileDrag>
          ) : (
            <button type="button" className="vl-btn vl-btn--sm vl-btn--primary editor-toolbar__copy" aria-label={t('annotation.copy')} data-tooltip={copyTooltip} disabled={p.busy} onClick={p.onComplete}>
              {icon(ICON.copy)}
              <span>{t('annotation.copy')}</span>
            </button>
          )}
          <button ref={p.copyChevronRef} type="button" className="vl-icon-btn editor-toolbar__chevron" aria-label={t('annotation.copyOptions')} aria-haspopup="dialog" aria-expanded={p.menu === 'copy'} data-tooltip={t('annotation.copyOptions')} disabled={p.busy} onClick={() => p.onMenu('copy')}>
            {icon(ICON.chevron)}
          </button>
        </span>
      </div>
      {p.menu && (
        <div
          ref={menuRef}
          className="editor-menu"
          data-side={p.menuPlacement.side}
          style={{ maxHeight: p.menuPlacement.maxHeight, ...menuAnchor }}
          role="dialog"
          aria-label={t(p.menu === 'format' ? 'annotation.saveOptions' : p.menu === 'background' ? 'annotation.backgroundOptions' : 'annotation.copyOptions')}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              e.stopPropagation();
              const menu = p.menu;
              p.onMenu(menu!);
              (menu === 'copy' ? p.copyChevronRef.current : formatChevron.current)?.focus();
            }
          }}
        >
          {p.menu === 'format' && (
            <fieldset className="editor-menu__formats">
              <legend>{t('annotation.fileFormat')}</legend>
              {formats.map((f) => (
                <label key={f}>
                  <input
                    type="radio"
                    name="editor-format"
                    autoFocus={p.format === f}
                    checked={p.format === f}
                    disabled={f === 'heic' && !p.hdr.available}
                    onChange={() => {
                      p.onFormat(f);
                      formatChevron.current?.focus();
                    }}
                  />
                  <span>{f.toUpperCase()}</span>
                </label>
              ))}
            </fieldset>
          )}
          {p.menu === 'background' && (
            <>
              <BackgroundSettingsControl value={p.background} allowTransparent transparentDisabled={p.format !== 'png'} compact hideTitle onChange={p.onBackground} />
              {p.isWindow && p.background.kind === 'original' && p.format === 'png' && (
                <div className="editor-menu__window">
                  <label>
                    <input type="checkbox" checked={p.windowBackground.removeBackground} onChange={(e) => p.onWindowBackground({ ...p.windowBackground, removeBackground: e.target.checked })} />
                    <span>{t('annotation.removeBackground')}</span>
                  </label>
                  {p.windowBackground.removeBackground && (
                    <label>
                      <input type="checkbox" checked={p.windowBackground.keepShadow} onChange={(e) => p.onWindowBackground({ ...p.windowBackground, keepShadow: e.target.checked })} />
                      <span>{t('annotation.keepWindowShadow')}</span>
                    </label>
                  )}
                </div>
              )}
            </>
          )}
          {p.menu === 'copy' && (
            <button type="button" autoFocus className="vl-btn vl-btn--sm vl-btn--secondary" onClick={p.onSmallerCopy}>
              {icon(ICON.smallerCopy)}
              <span>{t('compact.title')}</span>
            </button>
          )}
        </div>
      )}
    </div>
  );
});

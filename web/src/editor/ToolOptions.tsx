import { ArrowLeftRight, CircleOff, PaintBucket, Palette, Spline, Minus, SquareRoundCorner, Square } from 'lucide-react';
import { useI18n } from '../i18n';
import type { Annotation, CurrentStyle, FillChange, Head, PathChange, StrokeStyle, ToolName, ToolOptions as Options, MosaicMode } from '../annotations';
import { NumberField } from './NumberField';
import { BRUSH_SIZES, FONT_SIZES, NUMBER_STARTS, QUICK_COLORS, ROUNDED_CORNER, STROKE_WIDTHS, type OptionSection } from './toolOptionsModel';
import { ICON } from './icons';

export type ToolOptionHandlers = {
  quickColor: (hex: string) => void;
  openColorPanel: () => void;
  opacity: (v: number) => void;
  strokeWidth: (v: number) => void;
  strokeStyle: (v: StrokeStyle) => void;
  fontSize: (v: number) => void;
  mosaicMode: (m: MosaicMode) => void;
  /** Activates the blur or solid cover tool. */
  redactionTool: (tool: 'blur' | 'solid') => void;
  brushSize: (v: number) => void;
  mosaicStrength: (v: number) => void;
  blurStrength: (v: number) => void;
  tagSide: (d: 'left' | 'right') => void;
  numberStart: (n: number) => void;
  numberValue: (n: number) => void;
  hdrBrightness: (v: number) => void;
  fill: (change: FillChange) => void;
  path: (change: PathChange) => void;
  reverse: () => void;
};

export type ToolOptionsProps = {
  tool: ToolName;
  sections: OptionSection[];
  selected: Annotation | undefined;
  style: CurrentStyle;
  options: Options;
  imageHeight: number;
  hdrAvailable: boolean;
  /** Buttons keep focus out of themselves while a text editor is open, so it stays open. */
  editorOpen: boolean;
  on: ToolOptionHandlers;
};

const HEADS: Head[] = ['none', 'arrow', 'dot'];

export function ToolOptionsPanel({ tool, sections, selected, style, options, imageHeight, hdrAvailable, editorOpen, on }: ToolOptionsProps) {
  const { t } = useI18n();
  const keepFocus = editorOpen ? { onMouseDown: (e: { preventDefault: () => void }) => e.preventDefault(), tabIndex: -1 } : {};
  const has = (s: OptionSection) => sections.includes(s);
  const current = selected as (Annotation & Partial<CurrentStyle> & { fontSize?: number; fillColor?: string; fillOpacity?: number; borderVisible?: boolean; cornerRadius?: number; startHead?: Head; endHead?: Head; control?: unknown; direction?: 'left' | 'right'; value?: number; strength?: number; diameter?: number }) | undefined;
  const strokeWidth = current?.strokeWidth ?? style.strokeWidth;
  const strokeStyle = current?.strokeStyle ?? style.strokeStyle ?? 'solid';
  const opacity = current?.opacity ?? style.opacity;
  const fontSize = current?.fontSize ?? options.textFontSize;
  const brightness = selected ? (selected.hdrGain ?? 1) : (options.hdr.brightness ?? 1.25);
  const pressed = (on: boolean) => ({ 'aria-pressed': on });
  // The blur or solid cover tool, shown with the mosaic options it is chosen from.
  const otherCover = !selected && (tool === 'blur' || tool === 'solid');
  const button = (label: string, active: boolean, onClick: () => void, content?: React.ReactNode, className = 'editor-option') => (
    <button key={label} type="button" className={className} {...pressed(active)} aria-label={label} data-tooltip={label} onClick={onClick} {...keepFocus}>
      {content ?? label}
    </button>
  );
  return (
    <div className="editor-tool-options" role="toolbar" aria-label={t('annotation.toolOptions')} aria-description={t(`annotation.tool.${tool}`)}>
      {has('hdr') && (
        <label className="editor-option-slider">
          <span>{t('hdr.brightness')}</span>
          <input type="range" min={selected ? 1 : 1.25} max={4} step={0.25} value={brightness} disabled={!hdrAvailable} onChange={(e) => on.hdrBrightness(Number(e.target.value))} />
          <output>{brightness}×</output>
        </label>
      )}
      {has('numberStart') && (
        <label className="editor-option-select">
          <span>{t('annotation.numberStart')}</span>
          <select value={options.numberStart} onChange={(e) => on.numberStart(Number(e.target.value))}>
            {NUMBER_STARTS.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </label>
      )}
      {has('numberValue') && current?.value !== undefined && <NumberField label={t('annotation.numberValue')} value={current.value} min={0} max={9999} integer onApply={on.numberValue} />}
      {has('stroke') && (
        <div role="group" aria-label={t('annotation.strokeWidth')} className="editor-option-group">
          {STROKE_WIDTHS.map((w) => button(t(w.key), Math.abs(strokeWidth - w.value) < 1e-9, () => on.strokeWidth(w.value)))}
        </div>
      )}
      {has('stroke') && (
        <div role="group" aria-label={t('annotation.strokeStyle')} className="editor-option-group">
          {button(t('annotation.stroke.solid'), strokeStyle === 'solid', () => on.strokeStyle('solid'), <ICON.minus size={20} strokeWidth={1.75} />)}
          {button(t('annotation.stroke.dashed'), strokeStyle === 'dashed', () => on.strokeStyle('dashed'), <span aria-hidden="true">┄</span>)}
        </div>
      )}
      {has('fontSize') && (
        <div role="group" aria-label={t('annotation.fontSize')} className="editor-option-group">
          {FONT_SIZES.map((f) => button(t(f.key), Math.abs(fontSize - f.value) < 1e-9, () => on.fontSize(f.value)))}
          <NumberField label={t('annotation.fontSize')} value={fontSize * imageHeight} min={0.01 * imageHeight} max={0.5 * imageHeight} decimals={2} unit="px" onApply={(px) => on.fontSize(px / imageHeight)} />
        </div>
      )}
      {has('mosaic') && (
        <>
          <div role="group" className="editor-option-group">
            {button(t('annotation.mosaicBrush'), !otherCover && options.mosaicMode === 'brush', () => on.mosaicMode('brush'))}
            {button(t('annotation.mosaicBox'), !otherCover && options.mosaicMode === 'rectangle', () => on.mosaicMode('rectangle'))}
            {button(t('annotation.tool.blur'), tool === 'blur', () => on.redactionTool('blur'), <ICON.blur size={20} strokeWidth={1.75} />)}
            {button(t('annotation.tool.solid'), tool === 'solid', () => on.redactionTool('solid'), <ICON.solid size={20} strokeWidth={1.75} fill="currentColor" />)}
          </div>
          {!otherCover && options.mosaicMode === 'brush' && (
            <div role="group" aria-label={t('annotation.brushSize')} className="editor-option-group">
              {BRUSH_SIZES.map((b) => button(t(b.key), Math.abs((current?.diameter ?? options.brushDiameter) - b.value) < 1e-9, () => on.brushSize(b.value)))}
            </div>
          )}
          {!otherCover && (
            <label className="editor-option-slider">
              <span>{t('annotation.mosaicStrength')}</span>
              <input type="range" min={1} max={64} step={1} value={current?.strength ?? options.mosaicStrength} onChange={(e) => on.mosaicStrength(Number(e.target.value))} />
            </label>
          )}
        </>
      )}
      {has('blur') && (
        <label className="editor-option-slider">
          <span>{t('annotation.blurStrength')}</span>
          <input type="range" min={1} max={64} step={1} value={current?.strength ?? options.blurStrength} onChange={(e) => on.blurStrength(Number(e.target.value))} />
        </label>
      )}
      {has('tagSide') && (
        <div role="group" className="editor-option-group">
          {button(t('annotation.tagLeft'), (current?.direction ?? options.tagDirection) === 'left', () => on.tagSide('left'), <ICON.left size={20} strokeWidth={1.75} />)}
          {button(t('annotation.tagRight'), (current?.direction ?? options.tagDirection) === 'right', () => on.tagSide('right'), <ICON.right size={20} strokeWidth={1.75} />)}
        </div>
      )}
      {has('colors') && (
        <div role="group" className="editor-option-group">
          {QUICK_COLORS.map((c) => {
            const label = t('annotation.quickColor', { color: t(`annotation.color.${c.name}`) });
            return button(label, (current?.color ?? style.color).toLowerCase() === c.hex, () => on.quickColor(c.hex), <span className="editor-swatch" style={{ background: c.hex }} />);
          })}
          {button(t('annotation.style'), false, on.openColorPanel, <Palette size={20} strokeWidth={1.75} />, 'editor-option editor-option--palette')}
        </div>
      )}
      {has('opacity') && (
        <label className="editor-option-slider">
          <span>{t('annotation.opacity')}</span>
          <input type="range" min={0.2} max={1} step={0.1} value={opacity} onChange={(e) => on.opacity(Number(e.target.value))} />
          <output>{Math.round(opacity * 100)}%</output>
        </label>
      )}
      {has('shape') && current && (current.kind === 'rectangle' || current.kind === 'ellipse') && (
        <div role="group" className="editor-option-group">
          {(() => {
            const other = current.kind === 'rectangle' ? 'ellipse' : 'rectangle';
            return button(t('annotation.changeShape', { shape: t(`annotation.tool.${other}`) }), false, () => on.fill({ kind: other }), other === 'ellipse' ? <ICON.ellipse size={20} strokeWidth={1.75} /> : <ICON.rectangle size={20} strokeWidth={1.75} />);
          })()}
          {button(t('annotation.noFill'), current.fillColor === undefined, () => on.fill({ fillColor: null }), <CircleOff size={20} strokeWidth={1.75} />)}
          <input type="color" aria-label={t('annotation.fill')} value={(current.fillColor ?? current.color).slice(0, 7)} onChange={(e) => on.fill({ fillColor: e.target.value.toLowerCase() })} />
          {button(t('annotation.applyFill'), current.fillColor !== undefined, () => on.fill({ fillColor: current.fillColor ?? current.color }), <PaintBucket size={20} strokeWidth={1.75} />)}
          {current.fillColor !== undefined && (
            <label className="editor-option-slider">
              <span>{t('annotation.fillOpacity')}</span>
              <input type="range" min={0.1} max={1} step={0.1} value={current.fillOpacity ?? 1} onChange={(e) => on.fill({ fillOpacity: Number(e.target.value) })} />
              <output>{Math.round((current.fillOpacity ?? 1) * 100)}%</output>
            </label>
          )}
          <label className="editor-option-check">
            <input type="checkbox" checked={current.borderVisible !== false} onChange={(e) => on.fill({ borderVisible: e.target.checked })} />
            <span>{t('annotation.border')}</span>
          </label>
          {current.kind === 'rectangle' && (
            <div role="group" aria-label={t('annotation.corners')} className="editor-option-group">
              {button(t('annotation.squareCorners'), (current.cornerRadius ?? 0) === 0, () => on.fill({ cornerRadius: 0 }), <Square size={20} strokeWidth={1.75} />)}
              {button(t('annotation.roundCorners'), (current.cornerRadius ?? 0) > 0, () => on.fill({ cornerRadius: ROUNDED_CORNER }), <SquareRoundCorner size={20} strokeWidth={1.75} />)}
            </div>
          )}
        </div>
      )}
      {has('path') && current && (current.kind === 'arrow' || current.kind === 'line') && (
        <div role="group" aria-label={t('annotation.linePath')} className="editor-option-group">
          {button(t('annotation.straightPath'), !current.control, () => on.path({ curved: false }), <Minus size={20} strokeWidth={1.75} />)}
          {button(t('annotation.curvedPath'), Boolean(current.control), () => on.path({ curved: true }), <Spline size={20} strokeWidth={1.75} />)}
          {(['startHead', 'endHead'] as const).map((end) => (
            <label key={end} className="editor-option-select">
              <span>{t(`annotation.${end}`)}</span>
              <select value={current[end] ?? (end === 'endHead' && current.kind === 'arrow' ? 'arrow' : 'none')} onChange={(e) => on.path({ [end]: e.target.value as Head })}>
                {HEADS.map((h) => (
                  <option key={h} value={h}>
                    {t(h === 'none' ? 'annotation.headNone' : h === 'dot' ? 'annotation.headDot' : 'annotation.tool.arrow')}
                  </option>
                ))}
              </select>
            </label>
          ))}
          {button(t('annotation.reverseArrow'), false, on.reverse, <ArrowLeftRight size={20} strokeWidth={1.75} />)}
        </div>
      )}
    </div>
  );
}

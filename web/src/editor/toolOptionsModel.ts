// Which sections the tool options panel shows, from the active tool or the
// selected annotation; one table so the panel and its tests read the same rules.
import { toolOfAnnotation, type Annotation, type ToolName } from '../annotations';

export type OptionSection = 'hdr' | 'numberStart' | 'numberValue' | 'stroke' | 'fontSize' | 'mosaic' | 'blur' | 'tagSide' | 'colors' | 'opacity' | 'shape' | 'path';

export const QUICK_COLORS = [
  { name: 'red', hex: '#ff315f' },
  { name: 'blue', hex: '#22c7f2' },
  { name: 'yellow', hex: '#f6c945' },
  { name: 'white', hex: '#ffffff' },
  { name: 'black', hex: '#000000' },
] as const;

export const STROKE_WIDTHS = [
  { key: 'annotation.size.thin', value: 0.003 },
  { key: 'annotation.size.medium', value: 0.006 },
  { key: 'annotation.size.thick', value: 0.012 },
] as const;

export const FONT_SIZES = [
  { key: 'annotation.size.small', value: 0.025 },
  { key: 'annotation.size.medium', value: 0.04 },
  { key: 'annotation.size.large', value: 0.06 },
  { key: 'annotation.size.extraLarge', value: 0.09 },
] as const;

export const BRUSH_SIZES = [
  { key: 'annotation.size.thin', value: 0.025 },
  { key: 'annotation.size.medium', value: 0.04 },
  { key: 'annotation.size.thick', value: 0.07 },
] as const;

export const NUMBER_STARTS = [0, 1, 2, 3, 4, 5] as const;
export const ROUNDED_CORNER = 0.025;

const HDR_TOOLS: ReadonlySet<ToolName> = new Set(['highlight', 'text', 'tag', 'arrow', 'line', 'rectangle', 'ellipse', 'pen', 'number', 'measurement']);
const STROKED: ReadonlySet<ToolName> = new Set(['rectangle', 'ellipse', 'arrow', 'line', 'measurement', 'pen']);
const NO_PANEL: ReadonlySet<ToolName> = new Set(['select', 'crop', 'qr']);

/** The panel's sections in order, or null when the tool has no panel. */
export function optionSections(tool: ToolName, selected: Annotation | undefined, hdrOn: boolean): OptionSection[] | null {
  const owner = selected ? toolOfAnnotation(selected) : tool;
  if (!selected && NO_PANEL.has(owner)) return null;
  if (selected && owner === 'qr') return ['colors', 'opacity'];
  const gain = selected?.hdrGain ?? 1;
  const sections: OptionSection[] = [];
  if (HDR_TOOLS.has(owner) && (hdrOn || gain > 1)) sections.push('hdr');
  const spotlight = selected ? selected.kind === 'highlight' && selected.mode === 'spotlight' : owner === 'highlight';
  if (spotlight) return sections;
  if (owner === 'number') sections.push('numberStart');
  if (selected?.kind === 'number') sections.push('numberValue');
  if (STROKED.has(owner)) sections.push('stroke');
  if (owner === 'text' || owner === 'tag') sections.push('fontSize');
  // The blur and solid tools are reached from the mosaic options, which stay shown with them.
  if (owner === 'mosaic' || (!selected && (owner === 'blur' || owner === 'solid'))) sections.push('mosaic');
  if (owner === 'blur') sections.push('blur');
  if (owner === 'tag') sections.push('tagSide');
  const colourless = owner === 'mosaic' || owner === 'blur';
  if (!colourless) sections.push('colors');
  if (!colourless && owner !== 'solid') sections.push('opacity');
  if (selected && (selected.kind === 'rectangle' || selected.kind === 'ellipse')) sections.push('shape');
  if (selected && (selected.kind === 'arrow' || selected.kind === 'line')) sections.push('path');
  return sections;
}

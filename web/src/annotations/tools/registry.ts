import type { Annotation } from '../model/types';
import { arrowTool } from './arrowTool';
import { blurTool } from './blurTool';
import { cropTool } from './cropTool';
import { ellipseTool } from './ellipseTool';
import { highlightTool } from './highlightTool';
import { lineTool } from './lineTool';
import { measurementTool } from './measurementTool';
import { mosaicTool } from './mosaicTool';
import { numberTool } from './numberTool';
import { penTool } from './penTool';
import { qrTool } from './qrTool';
import { rectangleTool } from './rectangleTool';
import { selectTool } from './selectTool';
import { solidTool } from './solidTool';
import { tagTool } from './tagTool';
import { textTool } from './textTool';
import type { ToolDescriptor, ToolName } from './types';

/** The toolbar's buttons, in order; `select`, `line`, `blur` and `solid` have none. */
export const TOOLBAR_TOOLS: readonly ToolDescriptor[] = [
  rectangleTool,
  ellipseTool,
  numberTool,
  arrowTool,
  penTool,
  mosaicTool,
  textTool,
  tagTool,
  measurementTool,
  highlightTool,
  qrTool,
  cropTool,
];

const ALL_TOOLS: readonly ToolDescriptor[] = [selectTool, ...TOOLBAR_TOOLS, lineTool, blurTool, solidTool];

export const TOOLS: Readonly<Record<ToolName, ToolDescriptor>> = Object.fromEntries(ALL_TOOLS.map((t) => [t.id, t])) as Record<ToolName, ToolDescriptor>;

export const TOOL_NAMES: readonly ToolName[] = ALL_TOOLS.map((t) => t.id);

/** The tool whose options a selected annotation shows. */
export function toolOfAnnotation(a: Annotation): ToolName {
  if (a.kind === 'redaction') return a.mode;
  if (a.kind === 'mosaicStroke') return 'mosaic';
  return a.kind;
}

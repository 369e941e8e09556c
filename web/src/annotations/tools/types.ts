import type { LucideIcon } from 'lucide-react';
import type { Annotation, AnnotationDocument, ColorSpace, Point, StrokeStyle, TagAnnotation, TextAnnotation } from '../model/types';
import type { HandleName } from '../geometry/handles';
import type { SnapGuide } from '../geometry/snap';
import type { TextMeasurer } from '../geometry/text';

export type ToolName =
  | 'select'
  | 'rectangle'
  | 'ellipse'
  | 'number'
  | 'arrow'
  | 'pen'
  | 'mosaic'
  | 'text'
  | 'tag'
  | 'measurement'
  | 'highlight'
  | 'qr'
  | 'crop'
  | 'line'
  | 'blur'
  | 'solid';

/** Screen (CSS) pixels of the editor view, as opposed to image pixels or image fractions. */
export type ScreenPx = number & { readonly _brand: 'screen_px' };
export type ScreenPoint = { x: ScreenPx; y: ScreenPx };
export const screenPoint = (x: number, y: number): ScreenPoint => ({ x: x as ScreenPx, y: y as ScreenPx });

export type Modifiers = { shift: boolean; option: boolean; control: boolean };

/** What the pointer went down on, as the view's hit targets report it. */
export type PointerHit = { annotationId: string; handle?: HandleName };

export type ToolPointerEvent = {
  type: 'down' | 'move' | 'up' | 'cancel' | 'doubleClick';
  pointerId: number;
  /** Image fractions, clamped to 0..1. */
  point: Point;
  screen: ScreenPoint;
  /** The button that changed (0 primary). */
  button: number;
  modifiers: Modifiers;
  /** Milliseconds, from the event's time stamp. */
  time: number;
  hit?: PointerHit;
};

export type CurrentStyle = {
  color: string;
  colorSpace?: ColorSpace;
  opacity: number;
  strokeWidth: number;
  strokeStyle?: StrokeStyle;
};

export type MosaicMode = 'brush' | 'rectangle';

export type ToolOptions = {
  mosaicMode: MosaicMode;
  brushDiameter: number;
  mosaicStrength: number;
  blurStrength: number;
  tagDirection: 'left' | 'right';
  numberStart: number;
  textFontSize: number;
  /** HDR drawing on, and the chosen brightness (null: none chosen yet). */
  hdr: { on: boolean; brightness: number | null };
};

/** Everything a tool reads besides the event; the editor owns all of it. */
export type ToolContext = {
  document: AnnotationDocument;
  tool: ToolName;
  style: CurrentStyle;
  options: ToolOptions;
  /** Ids of the numbers placed since the sequence last restarted. */
  sequence: ReadonlySet<string>;
  /** Screen pixels per image pixel at the current zoom. */
  zoom: number;
  /** An inline text editor or QR input is open. */
  editorOpen: boolean;
  /** Space is held, so a drag on the stage pans. */
  spaceHeld: boolean;
  newId: () => string;
  measure?: TextMeasurer;
};

/** Message keys a tool may ask the editor to show. */
export type ToolNotice = 'annotation.numberLimit' | 'annotation.qrTooLong';

export type DrawGesture = {
  type: 'draw';
  pointerId: number;
  downScreen: ScreenPoint;
  anchor: Point;
  dragged: boolean;
  moved: boolean;
  lastPoint: Point;
  draft: Annotation;
};
export type MoveGesture = { type: 'move'; pointerId: number; startPoint: Point; original: Annotation; current: Annotation };
export type HandleGesture = { type: 'handle'; pointerId: number; handle: HandleName; original: Annotation; current: Annotation };
export type PanGesture = { type: 'pan'; pointerId: number };
export type Gesture = DrawGesture | MoveGesture | HandleGesture | PanGesture;

export type PointerState = { gesture: Gesture | null; lastPress: { annotationId: string; time: number } | null };
export const IDLE: PointerState = { gesture: null, lastPress: null };

/** What one pointer event asks of the editor. Absent fields ask nothing. */
export type ToolStep = {
  state: PointerState;
  /** The document to show while a gesture runs; null when the present document is shown. */
  preview: AnnotationDocument | null;
  guides: SnapGuide[];
  /** One undo step. */
  commit?: AnnotationDocument;
  /** A selection change only: replaces the present entry. */
  select?: AnnotationDocument;
  switchToSelect?: boolean;
  closePopovers?: boolean;
  /** Commit the open inline editor before anything else. */
  commitEditor?: boolean;
  /** Open the inline editor on a new draft or on an existing text or tag. */
  openText?: TextAnnotation | TagAnnotation;
  /** Open the QR input at a point, or on an existing code. */
  openQr?: { point: Point } | { annotationId: string };
  notice?: ToolNotice;
  /** A number was added to the current sequence. */
  sequenceId?: string;
  /** A text was resized; remember this as the current text size. */
  textFontSize?: number;
};

export type StageReducer = (state: PointerState, event: ToolPointerEvent, ctx: ToolContext) => ToolStep;

/** One annotation tool, described once: the toolbar and the editor are built from these. */
export type ToolDescriptor = {
  id: ToolName;
  /** Catalog key of its name. */
  labelKey: `annotation.tool.${ToolName}`;
  icon: LucideIcon | null;
  /** Single-key shortcut; null where the tool has none. */
  shortcut: string | null;
  /** Handles presses on empty stage and the gestures they start. */
  reducer: StageReducer;
  /** The tool may grab spotlight highlights. */
  grabsSpotlights?: boolean;
};

export const idle = (state: PointerState, extra: Partial<ToolStep> = {}): ToolStep => ({
  state: { ...state, gesture: null },
  preview: null,
  guides: [],
  ...extra,
});

import type { Annotation, AnnotationDocument, Head, Point, Rect, StrokeStyle, TagDirection } from '../model/types';
import { annotationCss } from '../color/color';
import { effectiveHdrGain } from '../model/validate';
import { qrSidePixels } from '../geometry/layout';

export const SOURCE_DIMENSIONS_INVALID = 'The source image must have positive pixel dimensions.';
export const CROP_INVALID = 'The screenshot crop is invalid.';

export type PrimitiveStyle = { color: string; opacity: number; strokeWidth: number; strokeStyle?: StrokeStyle };

type Common = { hdrGain: number };

export type Primitive = Common &
  (
    | { kind: 'arrow' | 'line'; start: Point; end: Point; control?: Point; startHead?: Head; endHead?: Head; style: PrimitiveStyle }
    | { kind: 'measurement'; start: Point; end: Point; distancePixels: number; style: PrimitiveStyle }
    | { kind: 'rectangle'; rect: Rect; cornerRadius: number; fillColor?: string; fillOpacity?: number; borderVisible?: boolean; style: PrimitiveStyle }
    | { kind: 'ellipse'; rect: Rect; fillColor?: string; fillOpacity?: number; borderVisible?: boolean; style: PrimitiveStyle }
    | { kind: 'pen'; points: Point[]; style: PrimitiveStyle }
    | { kind: 'mosaicStroke'; points: Point[]; diameter: number; strength: number }
    | { kind: 'text'; textLayout?: 'inline'; origin: Point; text: string; fontSize: number; color: string; opacity: number }
    | { kind: 'tag'; textLayout?: 'inline'; anchor: Point; direction: TagDirection; text: string; fontSize: number; color: string; opacity: number }
    | { kind: 'number'; center: Point; value: number; color: string; opacity: number; radius: number }
    | { kind: 'redaction'; mode: 'mosaic' | 'blur' | 'solid'; rect: Rect; strength: number; color: string }
    | { kind: 'highlight'; rect: Rect; color: string; opacity: number; mode?: 'spotlight'; feather?: number }
    | { kind: 'qr'; origin: Point; size: number; data: string }
  );

/** A document in output pixels: the crop's top-left is the origin. */
export type RenderList = { width: number; height: number; sourceRect: Rect; primitives: Primitive[] };

const positiveInteger = (n: number) => Number.isInteger(n) && n > 0;

export function buildRenderList(doc: AnnotationDocument): RenderList {
  const W = doc.image.widthPixels;
  const H = doc.image.heightPixels;
  if (!positiveInteger(W) || !positiveInteger(H)) throw new Error(SOURCE_DIMENSIONS_INVALID);
  const sourceRect = {
    x: Math.round(doc.crop.x * W),
    y: Math.round(doc.crop.y * H),
    width: Math.round(doc.crop.width * W),
    height: Math.round(doc.crop.height * H),
  };
  if (sourceRect.width <= 0 || sourceRect.height <= 0 || sourceRect.x < 0 || sourceRect.y < 0 || sourceRect.x + sourceRect.width > W || sourceRect.y + sourceRect.height > H) {
    throw new Error(CROP_INVALID);
  }
  const offset = { x: sourceRect.x, y: sourceRect.y };
  return { width: sourceRect.width, height: sourceRect.height, sourceRect, primitives: doc.annotations.map((a) => annotationPrimitive(a, W, H, offset)) };
}

/** One annotation in pixels of a W × H image, measured from `offset` (the crop's top-left). */
export function annotationPrimitive(a: Annotation, W: number, H: number, offset: Point = { x: 0, y: 0 }): Primitive {
  const side = Math.min(W, H);
  const pt = (p: Point): Point => ({ x: p.x * W - offset.x, y: p.y * H - offset.y });
  const rect = (r: Rect): Rect => ({ x: r.x * W - offset.x, y: r.y * H - offset.y, width: r.width * W, height: r.height * H });
  const style = (a: { color: string; colorSpace?: 'srgb' | 'display-p3'; opacity: number; strokeWidth: number; strokeStyle?: StrokeStyle }): PrimitiveStyle => ({
    color: annotationCss(a.color, a.colorSpace),
    opacity: a.opacity,
    strokeWidth: a.strokeWidth * side,
    ...(a.strokeStyle ? { strokeStyle: a.strokeStyle } : {}),
  });

  const hdrGain = effectiveHdrGain(a);
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return {
        hdrGain,
        kind: a.kind,
        start: pt(a.start),
        end: pt(a.end),
        ...(a.control ? { control: pt(a.control) } : {}),
        ...(a.startHead ? { startHead: a.startHead } : {}),
        ...(a.endHead ? { endHead: a.endHead } : {}),
        style: style(a),
      };
    case 'measurement':
      return {
        hdrGain,
        kind: 'measurement',
        start: pt(a.start),
        end: pt(a.end),
        distancePixels: Math.round(Math.hypot((a.end.x - a.start.x) * W, (a.end.y - a.start.y) * H)),
        style: style(a),
      };
    case 'rectangle':
    case 'ellipse': {
      const fill = a.fillColor ? { fillColor: annotationCss(a.fillColor, a.colorSpace), fillOpacity: a.fillOpacity ?? 1 } : {};
      const border = a.borderVisible !== undefined ? { borderVisible: a.borderVisible } : {};
      if (a.kind === 'ellipse') return { hdrGain, kind: 'ellipse', rect: rect(a.rect), ...fill, ...border, style: style(a) };
      return { hdrGain, kind: 'rectangle', rect: rect(a.rect), cornerRadius: (a.cornerRadius ?? 0.006) * side, ...fill, ...border, style: style(a) };
    }
    case 'pen':
      return { hdrGain, kind: 'pen', points: a.points.map(pt), style: style(a) };
    case 'mosaicStroke':
      return { hdrGain, kind: 'mosaicStroke', points: a.points.map(pt), diameter: a.diameter * side, strength: a.strength };
    case 'text':
      return {
        hdrGain,
        kind: 'text',
        ...(a.textLayout ? { textLayout: a.textLayout } : {}),
        origin: pt(a.origin),
        text: a.text,
        fontSize: a.fontSize * H,
        color: annotationCss(a.color, a.colorSpace),
        opacity: a.opacity,
      };
    case 'tag':
      return {
        hdrGain,
        kind: 'tag',
        ...(a.textLayout ? { textLayout: a.textLayout } : {}),
        anchor: pt(a.anchor),
        direction: a.direction,
        text: a.text,
        fontSize: a.fontSize * H,
        color: annotationCss(a.color, a.colorSpace),
        opacity: a.opacity,
      };
    case 'number':
      return { hdrGain, kind: 'number', center: pt(a.center), value: a.value, color: annotationCss(a.color, a.colorSpace), opacity: a.opacity, radius: a.strokeWidth * side };
    case 'redaction':
      return { hdrGain, kind: 'redaction', mode: a.mode, rect: rect(a.rect), strength: a.strength, color: annotationCss(a.color, a.colorSpace) };
    case 'highlight':
      return {
        hdrGain,
        kind: 'highlight',
        rect: rect(a.rect),
        color: annotationCss(a.color, a.colorSpace),
        opacity: a.opacity,
        ...(a.mode === 'spotlight' ? { mode: 'spotlight' as const, feather: Math.max(4, Math.min(32, 0.012 * side)) } : {}),
      };
    case 'qr':
      return { hdrGain, kind: 'qr', origin: pt(a.origin), size: qrSidePixels(a.origin, a.size, { width: W, height: H }), data: a.data };
  }
}

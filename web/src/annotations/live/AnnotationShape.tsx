import { useId, type CSSProperties, type ReactNode } from 'react';
import type { Annotation, Point } from '../model/types';
import { annotationPrimitive, type Primitive, type PrimitiveStyle } from '../render/renderList';
import { arrowHeadPoints, dashPattern, dotRadius, headSource } from '../render/draw';
import { ANNOTATION_FONT_FAMILY, LABEL_FONT_FAMILY, defaultMeasurer, layoutTextBlock, type TextMeasurer } from '../geometry/text';
import { legacyTagLayoutPixels, tagLayoutPixels } from '../geometry/layout';
import { annotationBounds } from '../geometry/bounds';
import { qrMatrix } from '../qr/qrMatrix';
import { BLUR_PLACEHOLDER, HIT_STROKE, MOSAIC_TILE, REDACTION_OUTLINE } from './placeholders';
import { MosaicStrokeEffect, RedactionEffect } from './effectPreview';
import './annotationShapes.css';

export type AnnotationShapeProps = {
  annotation: Annotation;
  selected: boolean;
  /** Image size in pixels; shapes are drawn in image pixel units. */
  image: { width: number; height: number };
  /** The shape can be grabbed with the active tool. */
  interactive: boolean;
  /** Screen pixels per image pixel, for hit strokes of a fixed screen width. */
  zoom?: number;
  measure?: TextMeasurer;
};

const ZERO_WIDTH_SPACE = '\u200b';

function pathData(start: Point, end: Point, control?: Point): string {
  return control ? `M ${start.x} ${start.y} Q ${control.x} ${control.y} ${end.x} ${end.y}` : `M ${start.x} ${start.y} L ${end.x} ${end.y}`;
}

function strokeProps(style: PrimitiveStyle) {
  const dash = dashPattern(style);
  return {
    stroke: style.color,
    strokeOpacity: style.opacity,
    strokeWidth: style.strokeWidth,
    strokeLinecap: 'round' as const,
    strokeLinejoin: 'round' as const,
    fill: 'none',
    ...(dash.length > 0 ? { strokeDasharray: dash.join(' ') } : {}),
  };
}

/** Invisible stroke a fixed number of screen pixels wide, whatever the zoom. */
const hitStroke = (width = HIT_STROKE) =>
  ({ stroke: 'transparent', strokeWidth: width, fill: 'none', vectorEffect: 'non-scaling-stroke', pointerEvents: 'stroke', strokeLinecap: 'round', strokeLinejoin: 'round' }) as const;
const hitFill = { fill: 'transparent', stroke: 'none', pointerEvents: 'all' } as const;
const painted = { pointerEvents: 'visiblePainted' } as const;
const noPointer = { pointerEvents: 'none' } as const;

type Shape = { visible: ReactNode; hit: ReactNode };

function heads(p: Extract<Primitive, { kind: 'arrow' | 'line' }>): { arrows: string[]; dots: Point[] } {
  const endHead = p.endHead ?? (p.kind === 'arrow' ? 'arrow' : 'none');
  const arrows: string[] = [];
  const dots: Point[] = [];
  for (const [head, tip, other] of [
    [p.startHead ?? 'none', p.start, p.end],
    [endHead, p.end, p.start],
  ] as const) {
    if (head === 'arrow') {
      const [a, b] = arrowHeadPoints(tip, headSource(tip, other, p.control), p.style.strokeWidth);
      arrows.push(`${a.x},${a.y} ${tip.x},${tip.y} ${b.x},${b.y}`);
    } else if (head === 'dot') dots.push(tip);
  }
  return { arrows, dots };
}

function textLines(lines: readonly string[], x: number, y: number, baseline: number, lineHeight: number, style: CSSProperties, fill: string, fillOpacity = 1) {
  if (lines.length === 1) {
    return (
      <text x={x} y={y + baseline} style={style} fill={fill} fillOpacity={fillOpacity}>
        {lines[0]}
      </text>
    );
  }
  return lines.map((line, i) => (
    <text key={i} x={x} y={y + baseline + i * lineHeight} style={style} fill={fill} fillOpacity={fillOpacity}>
      {line === '' ? ZERO_WIDTH_SPACE : line}
    </text>
  ));
}

function shapeOf(a: Annotation, p: Primitive, props: AnnotationShapeProps, patternId: string): Shape {
  const zoom = props.zoom ?? 1;
  const measure = props.measure ?? defaultMeasurer();
  switch (p.kind) {
    case 'arrow':
    case 'line': {
      const d = pathData(p.start, p.end, p.control);
      const { arrows, dots } = heads(p);
      const solid = { ...strokeProps(p.style), strokeDasharray: undefined };
      const r = dotRadius(p.style.strokeWidth);
      return {
        visible: (
          <>
            <path d={d} {...strokeProps(p.style)} />
            {arrows.map((points) => (
              <polyline key={points} points={points} {...solid} />
            ))}
            {dots.map((q, i) => (
              <circle key={i} cx={q.x} cy={q.y} r={r} fill={p.style.color} fillOpacity={p.style.opacity} />
            ))}
          </>
        ),
        hit: (
          <>
            <path d={d} {...hitStroke()} />
            {arrows.map((points) => (
              <polyline key={points} points={points} {...hitStroke()} />
            ))}
            {dots.map((q, i) => (
              <circle key={i} cx={q.x} cy={q.y} r={r} {...hitStroke()} />
            ))}
          </>
        ),
      };
    }
    case 'measurement': {
      const across = Math.abs(p.end.x - p.start.x) >= Math.abs(p.end.y - p.start.y);
      const tick = (q: Point) => (across ? `M ${q.x} ${q.y - 5} L ${q.x} ${q.y + 5}` : `M ${q.x - 5} ${q.y} L ${q.x + 5} ${q.y}`);
      const mid = { x: (p.start.x + p.end.x) / 2, y: (p.start.y + p.end.y) / 2 };
      return {
        visible: (
          <>
            <path d={pathData(p.start, p.end)} {...strokeProps(p.style)} />
            <path d={`${tick(p.start)} ${tick(p.end)}`} stroke={p.style.color} strokeOpacity={p.style.opacity} strokeWidth={1} fill="none" />
            <text x={mid.x} y={mid.y - 7} textAnchor="middle" fill={p.style.color} style={{ font: `700 12px ${LABEL_FONT_FAMILY}` }}>
              {`${p.distancePixels}px`}
            </text>
          </>
        ),
        hit: <path d={pathData(p.start, p.end)} {...hitStroke()} />,
      };
    }
    case 'rectangle':
    case 'ellipse': {
      const { rect, style } = p;
      const border = p.borderVisible !== false && style.strokeWidth > 0;
      const fill = p.fillColor ? { fill: p.fillColor, fillOpacity: style.opacity * (p.fillOpacity ?? 1) } : { fill: 'none' };
      const stroke = border ? strokeProps(style) : { stroke: 'none' };
      const radius = p.kind === 'rectangle' ? Math.min(p.cornerRadius, rect.width / 2, rect.height / 2) : 0;
      const geometry =
        p.kind === 'ellipse'
          ? (extra: object) => <ellipse cx={rect.x + rect.width / 2} cy={rect.y + rect.height / 2} rx={rect.width / 2} ry={rect.height / 2} {...extra} />
          : (extra: object) => <rect x={rect.x} y={rect.y} width={rect.width} height={rect.height} rx={radius} ry={radius} {...extra} />;
      return {
        visible: geometry({ ...stroke, ...fill }),
        hit: geometry(p.fillColor ? { ...hitFill } : hitStroke()),
      };
    }
    case 'pen': {
      const points = p.points.map((q) => `${q.x},${q.y}`).join(' ');
      return { visible: <polyline points={points} {...strokeProps(p.style)} />, hit: <polyline points={points} {...hitStroke()} /> };
    }
    case 'mosaicStroke': {
      const points = p.points.map((q) => `${q.x},${q.y}`).join(' ');
      return {
        visible: (
          <MosaicStrokeEffect
            points={p.points}
            diameter={p.diameter}
            strength={p.strength}
            maskId={`${patternId}-brush`}
            placeholder={<polyline points={points} stroke={`url(#${patternId})`} strokeWidth={p.diameter} strokeLinecap="round" strokeLinejoin="round" fill="none" />}
          />
        ),
        hit: <polyline points={points} {...hitStroke(Math.max(HIT_STROKE, p.diameter * zoom))} />,
      };
    }
    case 'text': {
      if (p.textLayout === 'inline') {
        const block = layoutTextBlock(p.text, p.fontSize, measure);
        const style = { font: `600 ${p.fontSize}px ${ANNOTATION_FONT_FAMILY}`, whiteSpace: 'pre' } as CSSProperties;
        return {
          visible: textLines(block.lines, p.origin.x, p.origin.y, block.baseline, block.lineHeight, style, p.color, p.opacity),
          hit: <rect x={p.origin.x} y={p.origin.y} width={block.width} height={block.height} {...hitFill} />,
        };
      }
      const b = annotationBounds(a, props.image, measure);
      return {
        visible: (
          <text x={p.origin.x} y={p.origin.y} dominantBaseline="hanging" fill={p.color} fillOpacity={p.opacity} style={{ font: `600 ${p.fontSize}px ${LABEL_FONT_FAMILY}`, whiteSpace: 'pre' }}>
            {p.text}
          </text>
        ),
        hit: <rect x={b.x * props.image.width} y={b.y * props.image.height} width={b.width * props.image.width} height={b.height * props.image.height} {...hitFill} />,
      };
    }
    case 'tag': {
      if (p.textLayout === 'inline') {
        const layout = tagLayoutPixels(p.anchor, p.direction, p.fontSize, p.text, measure);
        const b = layout.bubble;
        const style = { font: `600 ${layout.fontPx}px ${ANNOTATION_FONT_FAMILY}`, whiteSpace: 'pre' } as CSSProperties;
        return {
          visible: (
            <g opacity={p.opacity}>
              <circle cx={p.anchor.x} cy={p.anchor.y} r={layout.dotRadius} fill={p.color} />
              <rect x={b.x} y={b.y} width={b.width} height={b.height} rx={0.33 * p.fontSize} fill={p.color} />
              {textLines(layout.block.lines, layout.textRect.x, layout.textRect.y, layout.block.baseline, layout.block.lineHeight, style, '#ffffff')}
            </g>
          ),
          hit: <rect x={b.x} y={b.y} width={b.width} height={b.height} {...hitFill} />,
        };
      }
      const layout = legacyTagLayoutPixels(p.anchor, p.direction, p.fontSize, p.text);
      const b = layout.bubble;
      const dot = <circle cx={p.anchor.x} cy={p.anchor.y} r={layout.dotRadius} fill={p.color} />;
      const bubble = <rect x={b.x} y={b.y} width={b.width} height={b.height} rx={Math.max(2, 0.22 * b.height)} fill={p.color} />;
      return {
        visible: (
          <>
            <g opacity={p.opacity} style={painted}>
              {dot}
              {bubble}
            </g>
            <text x={b.x + b.width / 2} y={b.y + b.height / 2} textAnchor="middle" dominantBaseline="central" fill="#ffffff" style={{ font: `600 ${Math.max(8, 0.88 * p.fontSize)}px ${LABEL_FONT_FAMILY}`, whiteSpace: 'pre' }}>
              {p.text}
            </text>
          </>
        ),
        hit: null,
      };
    }
    case 'number': {
      const r = Math.max(8, p.radius);
      return {
        visible: (
          <>
            <circle cx={p.center.x} cy={p.center.y} r={r} fill={p.color} fillOpacity={p.opacity} style={painted} />
            <text x={p.center.x} y={p.center.y} textAnchor="middle" dominantBaseline="central" fill="#ffffff" style={{ font: `700 ${Math.max(10, 1.15 * r)}px ${LABEL_FONT_FAMILY}`, ...painted }}>
              {String(p.value)}
            </text>
          </>
        ),
        hit: null,
      };
    }
    case 'redaction': {
      const { rect } = p;
      const fill = p.mode === 'mosaic' ? `url(#${patternId})` : p.mode === 'blur' ? BLUR_PLACEHOLDER : p.color;
      const outline = props.selected ? { stroke: '#ffffff', strokeWidth: 3 } : { stroke: REDACTION_OUTLINE, strokeWidth: 1.5 };
      const shape = (paint: string) => (
        <rect
          x={rect.x}
          y={rect.y}
          width={rect.width}
          height={rect.height}
          fill={paint}
          {...outline}
          vectorEffect="non-scaling-stroke"
          {...(p.mode === 'solid' ? { shapeRendering: 'crispEdges' } : {})}
        />
      );
      return {
        visible:
          p.mode === 'solid' ? (
            shape(fill)
          ) : (
            <>
              {/* The effect itself, with the outline drawn over it. */}
              <RedactionEffect rect={rect} mode={p.mode} strength={p.strength} placeholder={<rect x={rect.x} y={rect.y} width={rect.width} height={rect.height} fill={fill} />} />
              {shape('none')}
            </>
          ),
        hit: <rect x={rect.x} y={rect.y} width={rect.width} height={rect.height} {...hitFill} />,
      };
    }
    case 'highlight': {
      const { rect } = p;
      const visible =
        p.mode === 'spotlight' ? (
          <rect x={rect.x} y={rect.y} width={rect.width} height={rect.height} fill="transparent" {...(props.selected ? { stroke: '#ffffff', strokeWidth: 2, vectorEffect: 'non-scaling-stroke' } : { stroke: 'none' })} />
        ) : (
          <rect x={rect.x} y={rect.y} width={rect.width} height={rect.height} fill={p.color} fillOpacity={p.opacity} />
        );
      return { visible, hit: <rect x={rect.x} y={rect.y} width={rect.width} height={rect.height} {...hitFill} /> };
    }
    case 'qr': {
      const n = Math.max(1, p.size);
      let matrix: boolean[][] = [];
      try {
        matrix = qrMatrix(p.data);
      } catch {
        // A stored code that no longer encodes shows as its white square.
      }
      const m = matrix.length || 1;
      const s = n / m;
      const modules = matrix.flatMap((row, r) => row.map((dark, c) => (dark ? `M${p.origin.x + c * s} ${p.origin.y + r * s}h${s}v${s}h${-s}z` : ''))).join('');
      return {
        visible: (
          <g style={painted}>
            <rect x={p.origin.x} y={p.origin.y} width={n} height={n} fill="#ffffff" />
            <path d={modules} fill="#000000" shapeRendering="crispEdges" />
          </g>
        ),
        hit: null,
      };
    }
  }
}

/** One annotation as SVG over the image, with its invisible hit target. */
export function AnnotationShape(props: AnnotationShapeProps) {
  const { annotation, selected, interactive, image } = props;
  const patternId = `annotation-mosaic-${useId().replace(/:/g, '')}`;
  const primitive = annotationPrimitive(annotation, image.width, image.height);
  const { visible, hit } = shapeOf(annotation, primitive, props, patternId);
  const usesPattern = annotation.kind === 'mosaicStroke' || (annotation.kind === 'redaction' && annotation.mode === 'mosaic');
  const className = ['annotation-shape', selected ? 'is-selected' : '', interactive ? 'annotation-shape--interactive' : ''].filter(Boolean).join(' ');
  const half = MOSAIC_TILE.size / 2;
  return (
    <g className={className} data-annotation-id={annotation.id} data-kind={annotation.kind}>
      {usesPattern && (
        <defs>
          <pattern id={patternId} width={MOSAIC_TILE.size} height={MOSAIC_TILE.size} patternUnits="userSpaceOnUse">
            <rect width={MOSAIC_TILE.size} height={MOSAIC_TILE.size} fill={MOSAIC_TILE.base} />
            <rect width={half} height={half} fill={MOSAIC_TILE.topLeft} />
            <rect x={half} y={half} width={half} height={half} fill={MOSAIC_TILE.bottomRight} />
          </pattern>
        </defs>
      )}
      <g className="annotation-shape__visible" style={hit === null ? undefined : noPointer}>
        {visible}
      </g>
      {hit !== null && interactive && <g className="annotation-shape__hit">{hit}</g>}
    </g>
  );
}

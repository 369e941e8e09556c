// The drawn effects of one layer of the preview: texts, highlights, shapes,
// arrows and numbered markers, sized as the export draws them. Sizes the
// export gives in source pixels are scaled by the layer's shown height over
// the height it renders at.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactElement } from 'react';
import type { NormalizedPoint, NormalizedRect, VideoEditEffect } from './types';

export type StageSize = { width: number; height: number };

export type ShapeGeometry = { stroke: number; disc: number };

/** Stroke width and number-disc size in layer pixels; `px` is one source pixel shown. */
export function shapeGeometry(effect: VideoEditEffect, layer: StageSize, px: number): ShapeGeometry {
  const smaller = Math.min(layer.width, layer.height);
  const strokeWidth = Number(effect.strokeWidth);
  return {
    stroke: Math.max(px, (Number.isFinite(strokeWidth) ? strokeWidth : 0) * smaller),
    disc: Math.max(28 * px, 0.08 * smaller),
  };
}

/** The arrow's head: a triangle 5.2 stroke widths wide and 6 long, its tip at the end. */
export type Triangle = [[number, number], [number, number], [number, number]];

export function arrowHead(start: NormalizedPoint, end: NormalizedPoint, layer: StageSize, stroke: number): Triangle {
  const sx = start.x * layer.width;
  const sy = start.y * layer.height;
  const ex = end.x * layer.width;
  const ey = end.y * layer.height;
  const length = Math.hypot(ex - sx, ey - sy) || 1;
  const ux = (ex - sx) / length;
  const uy = (ey - sy) / length;
  const back = 6 * stroke;
  const half = 2.6 * stroke;
  const bx = ex - ux * back;
  const by = ey - uy * back;
  return [
    [ex, ey],
    [bx - uy * half, by + ux * half],
    [bx + uy * half, by - ux * half],
  ];
}

const rectOf = (effect: VideoEditEffect): NormalizedRect => (effect.rect as NormalizedRect | undefined) ?? { x: 0, y: 0, width: 0, height: 0 };
const pointOf = (value: unknown): NormalizedPoint => (value as NormalizedPoint | undefined) ?? { x: 0, y: 0 };
const colour = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);
const percent = (value: number) => `${value * 100}%`;

export function useStageSize() {
  const element = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState<StageSize>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    const measure = () => setSize({ width: node.clientWidth, height: node.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return { element, size };
}

export type EffectsStageProps = {
  /** The effects to draw, already in drawing order. */
  effects: readonly VideoEditEffect[];
  /** The height this layer renders at in the export, in pixels. */
  renderedHeight: number;
  testId?: string;
};

export function EffectsStage({ effects, renderedHeight, testId }: EffectsStageProps): ReactElement {
  const { element, size } = useStageSize();
  const px = renderedHeight > 0 ? size.height / renderedHeight : 0;
  const shapes = effects.filter((e) => e.kind !== 'text');
  const texts = effects.filter((e) => e.kind === 'text');
  return (
    <div ref={element} className="video-editor__effects" data-testid={testId} aria-hidden="true">
      {size.width > 0 && shapes.length > 0 ? (
        <svg className="video-editor__effects-shapes" width={size.width} height={size.height} viewBox={`0 0 ${size.width} ${size.height}`}>
          {shapes.map((effect) => (
            <Shape key={effect.id} effect={effect} size={size} px={px} />
          ))}
        </svg>
      ) : null}
      {texts.map((effect) => (
        <TextEffect key={effect.id} effect={effect} size={size} px={px} />
      ))}
    </div>
  );
}

function Shape({ effect, size, px }: { effect: VideoEditEffect; size: StageSize; px: number }): ReactElement | null {
  const { stroke, disc } = shapeGeometry(effect, size, px);
  const r = rectOf(effect);
  const x = r.x * size.width;
  const y = r.y * size.height;
  const w = r.width * size.width;
  const h = r.height * size.height;
  const color = colour(effect.color, '#FF3B30FF');
  switch (effect.kind) {
    case 'highlight': {
      const opacity = Number(effect.opacity);
      return <rect data-kind="highlight" x={x} y={y} width={w} height={h} fill={color} opacity={Number.isFinite(opacity) ? opacity : 1} />;
    }
    case 'rectangle':
      return (
        <rect data-kind="rectangle" x={x} y={y} width={w} height={h} fill={colour(effect.fillColor, 'none')} stroke={color} strokeWidth={stroke} />
      );
    case 'ellipse':
      return (
        <ellipse
          data-kind="ellipse"
          cx={x + w / 2}
          cy={y + h / 2}
          rx={w / 2}
          ry={h / 2}
          fill={colour(effect.fillColor, 'none')}
          stroke={color}
          strokeWidth={stroke}
        />
      );
    case 'arrow': {
      const start = pointOf(effect.start);
      const end = pointOf(effect.end);
      const head = arrowHead(start, end, size, stroke);
      // The line stops inside the head so its round cap never shows past the tip.
      const [bx, by] = [(head[1][0] + head[2][0]) / 2, (head[1][1] + head[2][1]) / 2];
      return (
        <g data-kind="arrow">
          <line x1={start.x * size.width} y1={start.y * size.height} x2={bx} y2={by} stroke={color} strokeWidth={stroke} strokeLinecap="round" />
          <polygon points={head.map((p) => p.join(',')).join(' ')} fill={color} />
        </g>
      );
    }
    case 'number': {
      const centre = pointOf(effect.center);
      const cx = centre.x * size.width;
      const cy = centre.y * size.height;
      return (
        <g data-kind="number">
          <circle cx={cx} cy={cy} r={disc / 2} fill={color} />
          <text x={cx} y={cy} fill="#fff" fontWeight="bold" fontSize={disc * 0.52} textAnchor="middle" dominantBaseline="central" fontFamily="sans-serif">
            {String(effect.value ?? '')}
          </text>
        </g>
      );
    }
    default:
      return null;
  }
}

function TextEffect({ effect, size, px }: { effect: VideoEditEffect; size: StageSize; px: number }): ReactElement {
  const r = rectOf(effect);
  const fontScale = Number(effect.fontScale);
  const style: CSSProperties = {
    position: 'absolute',
    left: percent(r.x),
    top: percent(r.y),
    width: percent(r.width),
    height: percent(r.height),
    overflow: 'hidden',
    boxSizing: 'border-box',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    textAlign: 'center',
    whiteSpace: 'pre',
    fontFamily: 'sans-serif',
    fontWeight: 700,
    lineHeight: 1.15,
    fontSize: `${(Number.isFinite(fontScale) ? fontScale : 0.05) * size.height}px`,
    padding: `${4 * px}px ${6 * px}px`,
    color: colour(effect.color, '#FFFFFFFF'),
    background: colour(effect.backgroundColor, 'transparent'),
  };
  return (
    <div className="video-editor__text-effect" data-kind="text" style={style}>
      {String(effect.text ?? '')}
    </div>
  );
}

// The live view of a mosaic or blur: the screenshot's own pixels under the
// shape, run through the same pixel effects as the output, so the editor shows
// what the copy or file will hold. Without a readable source (before the image
// has loaded, or where no canvas can be had) the shape keeps its placeholder.
import { createContext, useContext, useMemo, type ReactElement, type ReactNode } from 'react';
import type { Point, Rect } from '../model/types';
import { boxBlur, pixelRectOf, pixelate, type PixelRect } from '../render/pixelEffects';

/** Pixels of the shown image, read on demand in image pixels. */
export type EffectSource = {
  readonly width: number;
  readonly height: number;
  read(rect: PixelRect): ImageData | null;
};

export const EffectSourceContext = createContext<EffectSource | null>(null);

/** A source over a loaded image; its canvas is made on the first read. */
export function imageEffectSource(image: CanvasImageSource, width: number, height: number): EffectSource {
  let context: CanvasRenderingContext2D | null | undefined;
  return {
    width,
    height,
    read(rect) {
      if (context === undefined) {
        try {
          const canvas = document.createElement('canvas');
          canvas.width = width;
          canvas.height = height;
          context = canvas.getContext('2d', { willReadFrequently: true });
          context?.drawImage(image, 0, 0, width, height);
        } catch {
          context = null;
        }
      }
      if (!context) return null;
      try {
        return context.getImageData(rect.x, rect.y, rect.width, rect.height);
      } catch {
        // A source the page may not read (a tainted canvas) keeps the placeholder.
        context = null;
        return null;
      }
    },
  };
}

type Effect = { href: string; box: PixelRect };

function effectImage(source: EffectSource, box: PixelRect, mode: 'mosaic' | 'blur', strength: number): Effect | null {
  const pixels = source.read(box);
  if (!pixels) return null;
  if (mode === 'mosaic') pixelate(pixels, strength);
  else boxBlur(pixels, strength);
  const canvas = document.createElement('canvas');
  canvas.width = box.width;
  canvas.height = box.height;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.putImageData(pixels, 0, 0);
  try {
    return { href: canvas.toDataURL('image/png'), box };
  } catch {
    return null;
  }
}

function useCoverEffect(rect: Rect | null, mode: 'mosaic' | 'blur', strength: number): Effect | null {
  const source = useContext(EffectSourceContext);
  const box = source && rect ? pixelRectOf(rect, source.width, source.height) : null;
  return useMemo(
    () => (source && box ? effectImage(source, box, mode, strength) : null),
    // The whole-pixel box, not the fractional rect, decides the picture.
    [source, box?.x, box?.y, box?.width, box?.height, mode, strength], // eslint-disable-line react-hooks/exhaustive-deps
  );
}

const effectImageElement = (effect: Effect, extra: { mask?: string } = {}) => (
  <image
    href={effect.href}
    x={effect.box.x}
    y={effect.box.y}
    width={effect.box.width}
    height={effect.box.height}
    preserveAspectRatio="none"
    style={{ imageRendering: 'pixelated' }}
    {...extra}
  />
);

/** A mosaic or blur redaction over its rect, the placeholder beneath when there is no source. */
export function RedactionEffect(props: { rect: Rect; mode: 'mosaic' | 'blur'; strength: number; placeholder: ReactNode }): ReactElement {
  const effect = useCoverEffect(props.rect, props.mode, props.strength);
  return <>{effect ? effectImageElement(effect) : props.placeholder}</>;
}

/** A mosaic brush stroke: its bounding box pixelated, shown only under the brush. */
export function MosaicStrokeEffect(props: { points: Point[]; diameter: number; strength: number; maskId: string; placeholder: ReactNode }): ReactElement {
  const { points, diameter } = props;
  const half = diameter / 2;
  const bounds =
    points.length < 2
      ? null
      : (() => {
          const xs = points.map((q) => q.x);
          const ys = points.map((q) => q.y);
          const x = Math.min(...xs) - half;
          const y = Math.min(...ys) - half;
          return { x, y, width: Math.max(...xs) + half - x, height: Math.max(...ys) + half - y };
        })();
  const effect = useCoverEffect(bounds, 'mosaic', props.strength);
  if (!effect) return <>{props.placeholder}</>;
  const line = points.map((q) => `${q.x},${q.y}`).join(' ');
  return (
    <>
      <mask id={props.maskId} maskUnits="userSpaceOnUse" x={effect.box.x} y={effect.box.y} width={effect.box.width} height={effect.box.height}>
        <polyline points={line} stroke="#ffffff" strokeWidth={diameter} strokeLinecap="round" strokeLinejoin="round" fill="none" />
      </mask>
      {effectImageElement(effect, { mask: `url(#${props.maskId})` })}
    </>
  );
}

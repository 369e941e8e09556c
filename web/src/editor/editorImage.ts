// Crop and rotation cut real pixels: the shown image is drawn into a new
// canvas and becomes a PNG data URL, with an image record to match, so the
// rest of the editor (and the project) sees an ordinary region capture.
import {
  carryIntoCrop,
  cropContentEdges,
  cropPixelRect,
  rotateContentEdges,
  rotateDocument,
  type AnnotationDocument,
  type CapturedImageResult,
  type Rect,
} from '../annotations';
import { context2d } from '../annotations/output/flatten';

export const CROP_APPLY_FAILED = 'The crop could not be applied. Nothing was copied, saved, shared, or pinned.';

export type ImageStep = { document: AnnotationDocument; sourceUrl: string };

function regionTarget(image: CapturedImageResult, rectPoints: Rect): CapturedImageResult['target'] {
  const { windowId: _window, ...target } = image.target;
  return { ...target, kind: 'region', rectPoints };
}

function pngUrl(canvas: HTMLCanvasElement): string {
  const url = canvas.toDataURL('image/png');
  if (!url.startsWith('data:image/png;base64,')) throw new Error(CROP_APPLY_FAILED);
  return url;
}

export function applyCrop(doc: AnnotationDocument, shown: CanvasImageSource, crop: Rect): ImageStep {
  const image = doc.image;
  const px = cropPixelRect(crop, image.widthPixels, image.heightPixels);
  const made = context2d(px.width, px.height, image.colorSpace ?? 'srgb');
  if (!made) throw new Error(CROP_APPLY_FAILED);
  made.ctx.drawImage(shown, px.x, px.y, px.width, px.height, 0, 0, px.width, px.height);
  const fraction = { x: px.x / image.widthPixels, y: px.y / image.heightPixels, width: px.width / image.widthPixels, height: px.height / image.heightPixels };
  const old = image.target.rectPoints;
  const rectPoints = { x: old.x + fraction.x * old.width, y: old.y + fraction.y * old.height, width: fraction.width * old.width, height: fraction.height * old.height };
  const edges = cropContentEdges(image.contentEdges, fraction);
  const { contentEdges: _edges, ...rest } = image;
  const next: CapturedImageResult = { ...rest, widthPixels: px.width, heightPixels: px.height, ...(edges.length > 0 ? { contentEdges: edges } : {}), target: regionTarget(image, rectPoints) };
  return { document: carryIntoCrop(doc, fraction, next), sourceUrl: pngUrl(made.canvas) };
}

export function applyRotation(doc: AnnotationDocument, shown: CanvasImageSource): ImageStep {
  const image = doc.image;
  const W = image.widthPixels;
  const H = image.heightPixels;
  const made = context2d(H, W, image.colorSpace ?? 'srgb');
  if (!made) throw new Error(CROP_APPLY_FAILED);
  made.ctx.translate(H, 0);
  made.ctx.rotate(Math.PI / 2);
  made.ctx.drawImage(shown, 0, 0, W, H);
  const old = image.target.rectPoints;
  const edges = rotateContentEdges(image.contentEdges);
  const { contentEdges: _edges, ...rest } = image;
  const next: CapturedImageResult = {
    ...rest,
    widthPixels: H,
    heightPixels: W,
    ...(edges.length > 0 ? { contentEdges: edges } : {}),
    target: regionTarget(image, { x: old.x, y: old.y, width: old.height, height: old.width }),
  };
  return { document: rotateDocument(doc, next), sourceUrl: pngUrl(made.canvas) };
}

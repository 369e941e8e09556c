// Loading a frame for comparison and encoding the stitched result.
import type { AnalysisFrame } from './stitchFrame';

export const FRAME_LOAD_FAILED = 'The scrolling screenshot frame could not be loaded.';
export const PREVIEW_UNAVAILABLE = 'The scrolling screenshot preview is unavailable.';
export const ENCODE_FAILED = 'The scrolling screenshot could not be encoded.';
export const FRAME_LOAD_TIMEOUT_MS = 8000;
export const ANALYSIS_MAX_WIDTH = 480;

export interface LoadedFrame {
  image: CanvasImageSource;
  analysis: AnalysisFrame;
  sourceWidth: number;
  sourceHeight: number;
}

export type FrameLoader = (url: string) => Promise<LoadedFrame>;
export type CanvasEncoder = (canvas: HTMLCanvasElement) => Promise<Uint8Array>;

export function context2d(canvas: HTMLCanvasElement, frequentReads = false): CanvasRenderingContext2D {
  const context = canvas.getContext('2d', frequentReads ? { willReadFrequently: true } : undefined);
  if (!context) throw new Error(PREVIEW_UNAVAILABLE);
  return context;
}

export function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

// The frame scaled to at most 480 wide and never vertically, so row counts stay
// those of the full-resolution frame.
export function analysisCopy(image: CanvasImageSource, width: number, height: number): AnalysisFrame {
  const analysisWidth = Math.min(ANALYSIS_MAX_WIDTH, width);
  const canvas = makeCanvas(analysisWidth, height);
  const context = context2d(canvas, true);
  context.drawImage(image, 0, 0, width, height, 0, 0, analysisWidth, height);
  const pixels = context.getImageData(0, 0, analysisWidth, height);
  return { width: analysisWidth, height, data: pixels.data };
}

export const loadFrame: FrameLoader = (url) =>
  new Promise<LoadedFrame>((resolve, reject) => {
    const image = new Image();
    let settled = false;
    const finish = (work: () => void) => {
      if (settled) return;
      settled = true;
      window.clearTimeout(timer);
      work();
    };
    const timer = window.setTimeout(() => finish(() => reject(new Error(FRAME_LOAD_FAILED))), FRAME_LOAD_TIMEOUT_MS);
    image.crossOrigin = 'anonymous';
    image.onerror = () => finish(() => reject(new Error(FRAME_LOAD_FAILED)));
    image.onload = () =>
      finish(() => {
        try {
          const sourceWidth = image.naturalWidth;
          const sourceHeight = image.naturalHeight;
          resolve({ image, analysis: analysisCopy(image, sourceWidth, sourceHeight), sourceWidth, sourceHeight });
        } catch (error) {
          reject(error);
        }
      });
    image.src = url;
  });

export const encodeCanvas: CanvasEncoder = (canvas) =>
  new Promise<Uint8Array>((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) {
        reject(new Error(ENCODE_FAILED));
        return;
      }
      blob.arrayBuffer().then(
        (buffer) => resolve(new Uint8Array(buffer)),
        () => reject(new Error(ENCODE_FAILED)),
      );
    }, 'image/png');
  });

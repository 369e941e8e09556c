// The canvases drawn over the shown image: a window capture with its
// background removed or shadow kept, and the spotlight dimming around the
// highlighted areas.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { FULL_CROP, buildRenderList, drawRenderList, type AnnotationDocument, type WindowOptions } from '../annotations';

export type ImageCanvasesOptions = {
  imageRef: RefObject<HTMLImageElement | null>;
  /** The shown image has loaded; nothing is drawn before. */
  loaded: boolean;
  document: AnnotationDocument;
  sourceUrl: string;
  effectiveWindow: WindowOptions | undefined;
};

export function useImageCanvases({ imageRef, loaded, document: doc, sourceUrl, effectiveWindow }: ImageCanvasesOptions) {
  const W = doc.image.widthPixels;
  const H = doc.image.heightPixels;

  // Image and window-capture canvas.
  const windowCanvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = windowCanvas.current;
    const img = imageRef.current;
    if (!canvas || !img || !loaded || !effectiveWindow) return;
    canvas.width = W;
    canvas.height = H;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, W, H);
    drawRenderList(ctx, img, { width: W, height: H, sourceRect: { x: 0, y: 0, width: W, height: H }, primitives: [] }, effectiveWindow);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded, effectiveWindow?.removeBackground, effectiveWindow?.keepShadow, W, H, sourceUrl]);

  const spotlightCanvas = useRef<HTMLCanvasElement>(null);
  const hasSpotlight = doc.annotations.some((a) => a.kind === 'highlight' && a.mode === 'spotlight');
  const [spotlightFailed, setSpotlightFailed] = useState(false);
  useEffect(() => {
    const canvas = spotlightCanvas.current;
    const img = imageRef.current;
    if (!hasSpotlight || !canvas || !img || !loaded) return;
    try {
      canvas.width = W;
      canvas.height = H;
      const ctx = canvas.getContext('2d');
      if (!ctx) throw new Error('no context');
      const list = buildRenderList({ ...doc, crop: FULL_CROP });
      drawRenderList(ctx, (effectiveWindow && windowCanvas.current) || img, { ...list, primitives: list.primitives.filter((p) => p.kind === 'highlight' && p.mode === 'spotlight') });
      setSpotlightFailed(false);
    } catch {
      setSpotlightFailed(true);
    }
    // Redrawn only when what it shows changes: reading back a 4K image per pointer move would stall drawing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasSpotlight, loaded, doc.annotations, W, H, sourceUrl, effectiveWindow?.removeBackground, effectiveWindow?.keepShadow]);

  return { windowCanvas, spotlightCanvas, hasSpotlight, spotlightFailed };
}

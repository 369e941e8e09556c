import { useEffect, useRef } from 'react';
import type { AnnotationDocument, WindowOptions } from '../annotations';
import type { Background } from '../settings/BackgroundSettingsControl';
import { hdrFrame } from '../annotations/hdr/hdrOutput';
import { LiveHdrCanvas, type GpuBackend, type LiveCanvasState } from '../annotations/hdr/liveHdrCanvas';
import type { Box } from './editorLayout';

export type LiveHdrLayerProps = {
  backend: GpuBackend;
  box: Box;
  document: AnnotationDocument;
  sourceUrl: string;
  background: Background;
  windowOptions: WindowOptions | undefined;
  displayIsHdr: boolean;
  source: () => HTMLImageElement | null;
  /** Bumped by "Retry HDR" to build the canvas again. */
  attempt: number;
  onState: (state: LiveCanvasState) => void;
};

/** The live HDR preview laid over the whole output; it never touches the document or the exports. */
export function LiveHdrLayer({ backend, box, document, sourceUrl, background, windowOptions, displayIsHdr, source, attempt, onState }: LiveHdrLayerProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const live = useRef<LiveHdrCanvas | null>(null);
  const inputs = useRef({ document, sourceUrl, background, windowOptions, displayIsHdr });
  inputs.current = { document, sourceUrl, background, windowOptions, displayIsHdr };

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const machine = new LiveHdrCanvas({
      backend,
      canvas,
      frame: () => {
        const { document: d, sourceUrl: url, background: b, windowOptions: w } = inputs.current;
        return hdrFrame({ document: d, sourceUrl: url, background: b, ...(w ? { windowOptions: w } : {}) }, source() ?? undefined);
      },
      displayIsHdr: () => inputs.current.displayIsHdr,
      onState,
    });
    live.current = machine;
    void machine.start();
    return () => {
      machine.dispose();
      live.current = null;
    };
  }, [backend, attempt, sourceUrl, onState, source]);

  useEffect(() => {
    live.current?.requestRedraw();
  }, [document.annotations, background, windowOptions?.removeBackground, windowOptions?.keepShadow, displayIsHdr]);

  return <canvas ref={canvasRef} className="annotation-editor__hdr" aria-hidden="true" style={{ left: box.x, top: box.y, width: box.width, height: box.height }} />;
}

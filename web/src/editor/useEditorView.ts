// Where the editor draws: the measured frame, the fitted and zoomed stage, the
// top bar's place, and the zoom and pan that move the stage.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject, type WheelEvent as ReactWheelEvent } from 'react';
import type { CapturedImageResult } from '../annotations';
import type { BackgroundLayout } from '../settings/BackgroundSettingsControl';
import { FIT_VIEW, FRAME_EDGE, TOOLBAR_GAP, editorFrame, fitOutput, limitPan, stageRect, toolbarPlacement, wheelZoomFactor, zoomAbout, type Box, type Size, type View } from './editorLayout';

type PanDrag = { pointerId: number; start: { x: number; y: number }; offset: { x: number; y: number } };
type Point = { x: number; y: number };

export type EditorViewOptions = {
  /** The shown document's image. */
  image: CapturedImageResult;
  /** The area the editor may use, in display points; the image's target rect by default. */
  displayFrame: Box | undefined;
  previewRect: Box | undefined;
  maxFitScale: number | undefined;
  outputSize: Size;
  layout: BackgroundLayout;
  toolbarRef: RefObject<HTMLDivElement | null>;
  /** While an output or the host works, the wheel does not zoom. */
  busy: boolean;
};

export function useEditorView({ image, displayFrame: givenFrame, previewRect: givenPreview, maxFitScale, outputSize, layout, toolbarRef, busy }: EditorViewOptions) {
  const W = image.widthPixels;
  const H = image.heightPixels;
  const frameRef = useRef<HTMLDivElement>(null);
  const panRef = useRef<PanDrag | null>(null);
  const [frameSize, setFrameSize] = useState<Size | null>(null);
  const [toolbarSize, setToolbarSize] = useState<Size | undefined>(undefined);
  const [toolbarDrag, setToolbarDrag] = useState({ x: 0, y: 0 });
  const [view, setView] = useState<View>(FIT_VIEW);

  // Frame and placement.
  useLayoutEffect(() => {
    const el = frameRef.current;
    if (!el) return;
    const measure = () => setFrameSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, []);
  const displayFrame = givenFrame ?? { ...image.target.rectPoints };
  const frame = editorFrame(displayFrame, frameSize);
  const previewRect: Box = givenPreview ?? {
    x: image.target.rectPoints.x - displayFrame.x,
    y: image.target.rectPoints.y - displayFrame.y,
    width: image.target.rectPoints.width,
    height: image.target.rectPoints.height,
  };
  // A result taller than the frame (a scrolling capture) is made smaller to fit below the top bar.
  const fit = fitOutput(previewRect, outputSize, image.target.kind === 'region', {
    frame,
    top: FRAME_EDGE + TOOLBAR_GAP + (toolbarSize?.height ?? 46),
    maxScale: maxFitScale,
  });
  const outputBox = stageRect(fit, view);
  /** Screen points per output pixel at the current fit and zoom. */
  const scale = fit.scale * view.zoom;
  const imageBox = { x: outputBox.x + layout.paddingPixels * scale, y: outputBox.y + (layout.paddingPixels + layout.titleBarHeightPixels) * scale, width: W * scale, height: H * scale };
  const toolbar = toolbarPlacement(frame, fit.shrunk ? fit : previewRect, toolbarSize, toolbarDrag);

  useLayoutEffect(() => {
    const el = toolbarRef.current;
    if (!el) return;
    const next = { width: el.offsetWidth, height: el.offsetHeight };
    if (next.width > 0 && (!toolbarSize || toolbarSize.width !== next.width || toolbarSize.height !== next.height)) setToolbarSize(next);
  });

  // The view returns to fit when the image changes its session or size.
  useEffect(() => setView(FIT_VIEW), [image.sessionId, W, H]);

  /** A client point in frame pixels, and as a fraction of the image (clamped to it). */
  const toFraction = (clientX: number, clientY: number) => {
    const rect = frameRef.current?.getBoundingClientRect() ?? { left: 0, top: 0 };
    const x = clientX - rect.left;
    const y = clientY - rect.top;
    return { frame: { x, y }, point: { x: Math.min(1, Math.max(0, (x - imageBox.x) / imageBox.width)), y: Math.min(1, Math.max(0, (y - imageBox.y) / imageBox.height)) } };
  };

  const onWheel = (e: ReactWheelEvent) => {
    if (busy) return;
    const at = toFraction(e.clientX, e.clientY).frame;
    setView((v) => zoomAbout(fit, v, wheelZoomFactor(e.deltaY, e.deltaMode, frame.height), at, frame));
  };
  const zoomBy = (factor: number) => setView((v) => zoomAbout(fit, v, factor, { x: outputBox.x + outputBox.width / 2, y: outputBox.y + outputBox.height / 2 }, frame));
  const resetZoom = () => setView(FIT_VIEW);

  const startPan = (pointerId: number, client: Point) => {
    panRef.current = { pointerId, start: client, offset: view.offset };
  };
  /** Moves a pan this pointer started; false when it started none. */
  const continuePan = (pointerId: number, client: Point): boolean => {
    const pan = panRef.current;
    if (!pan || pan.pointerId !== pointerId) return false;
    setView((v) => limitPan(fit, { zoom: v.zoom, offset: { x: pan.offset.x + client.x - pan.start.x, y: pan.offset.y + client.y - pan.start.y } }, frame));
    return true;
  };
  const endPan = (pointerId: number) => {
    if (panRef.current?.pointerId === pointerId) panRef.current = null;
  };
  const dropPan = () => {
    panRef.current = null;
  };

  return {
    frameRef,
    displayFrame,
    frame,
    previewRect,
    outputBox,
    imageBox,
    scale,
    zoom: view.zoom,
    toolbar,
    moveToolbar: (dx: number, dy: number) => setToolbarDrag((d) => ({ x: d.x + dx, y: d.y + dy })),
    toFraction,
    onWheel,
    zoomBy,
    resetZoom,
    startPan,
    continuePan,
    endPan,
    dropPan,
  };
}

export type EditorView = ReturnType<typeof useEditorView>;

// The overlay's pixel loupe: where it points (in points from the display's
// top left), the image it magnifies (the still screen, or one live capture of
// the display), its zoom and colour format, and what it does with the sampled
// colour: copy it as text, or hand it to the editor as the first colour.
import { useCallback, useEffect, useRef, useState } from 'react';
import { colorText, type ColorFormat, type ColorSpace } from '../../annotations/color';
import type { CaptureClient } from '../captureClient';
import type { FrozenFrame } from '../overlay/useFrozenFrame';
import type { DisplayInfo, Point } from '../types';
import { useMounted } from '../useMounted';
import { COPIED_FEEDBACK_MS, COPY_FAILED_FEEDBACK_MS, INITIAL_ZOOM, nextColorFormat, nextZoom, type LoupeSample } from './loupeRules';
import type { CopyState } from './PixelLoupe';
import { useLivePreview } from './useLivePreview';

export type OverlayLoupeOptions = {
  client: CaptureClient;
  display: DisplayInfo;
  /** The launch asks for a still screen: the loupe never captures the display live. */
  stillRequested: boolean;
  /** Selecting on the still screen, whose image the loupe then magnifies. */
  frozen: boolean;
  frozenFrame: FrozenFrame | null;
  panelOpen: boolean;
  /** The pointer is over a whole target (the display, a window or an element) rather than a region being made. */
  targetable: boolean;
};

export function useOverlayLoupe({ client, display, stillRequested, frozen, frozenFrame, panelOpen, targetable }: OverlayLoupeOptions) {
  const mounted = useMounted();
  const [pointer, setPointer] = useState<Point | null>(null);
  const pointerRef = useRef<Point | null>(null);
  const [zoom, setZoom] = useState(INITIAL_ZOOM);
  const [colorFormat, setColorFormat] = useState<ColorFormat>('hex');
  const [copyState, setCopyState] = useState<CopyState>('idle');
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const sample = useRef<LoupeSample | null>(null);
  const [annotationColor, setAnnotationColor] = useState<{ hex: string; colorSpace: ColorSpace } | null>(null);

  const live = useLivePreview(client, display, !stillRequested, () => pointerRef.current !== null);

  /** Points the loupe at a place on the display, or hides it (null). */
  const point = useCallback((relative: Point | null) => {
    pointerRef.current = relative;
    // The tracker re-reports a resting pointer ten times a second; a new
    // object for the same point would redraw the loupe (a full canvas draw
    // and read-back) and repaint the page each time.
    setPointer((current) => (current && relative && current.x === relative.x && current.y === relative.y ? current : relative));
    if (relative === null) sample.current = null;
  }, []);

  const source = frozen
    ? frozenFrame
      ? { url: client.imageSource(frozenFrame.sourcePath), colorSpace: frozenFrame.colorSpace as ColorSpace }
      : null
    : live.preview
      ? { url: client.imageSource(live.preview.sourcePath), colorSpace: (live.preview.colorSpace ?? 'srgb') as ColorSpace }
      : null;
  const shown = !panelOpen && pointer !== null && targetable && (source !== null || !frozen);
  const loadState = source ? (frozen || live.preview ? 'ready' : live.loadState) : live.loadState;

  const copyColor = useCallback(() => {
    const current = sample.current;
    if (!current || !source) return;
    const text = colorText({ hex: current.color, colorSpace: source.colorSpace }, colorFormat);
    const feedback = (next: CopyState, ms: number) => {
      clearTimeout(copyTimer.current);
      setCopyState(next);
      copyTimer.current = setTimeout(() => setCopyState('idle'), ms);
    };
    client.copyPixelColor(text).then(
      () => mounted.current && feedback('copied', COPIED_FEEDBACK_MS),
      () => mounted.current && feedback('failed', COPY_FAILED_FEEDBACK_MS),
    );
  }, [client, colorFormat, source, mounted]);
  useEffect(() => () => clearTimeout(copyTimer.current), []);

  return {
    /** The one live capture of the display; `settled` resolves once none is in flight. */
    live,
    pointer,
    point,
    source,
    shown,
    loadState,
    zoom,
    colorFormat,
    copyState,
    annotationColor,
    /** The pixel under the pointer as the loupe last read it. */
    sample,
    copyColor,
    zoomBy: (deltaY: number) => setZoom((current) => nextZoom(current, deltaY)),
    nextFormat: () => setColorFormat(nextColorFormat),
    /** Keeps the sampled colour as the editor's first colour. */
    takeSampledColor: () => {
      const current = sample.current;
      if (current && source) setAnnotationColor({ hex: current.color, colorSpace: source.colorSpace });
    },
    /** Hides the loupe and forgets a copy's feedback, for a panel or a mode change. */
    putAway: () => {
      point(null);
      setCopyState('idle');
    },
    sourceLoaded: () => {
      if (!frozen) live.imageSettled();
    },
    sourceFailed: () => {
      if (!frozen) {
        live.imageSettled();
        live.setLoadState('unavailable');
      }
    },
  };
}
export type OverlayLoupe = ReturnType<typeof useOverlayLoupe>;

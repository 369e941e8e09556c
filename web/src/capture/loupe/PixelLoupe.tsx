// The magnifier that follows the pointer: the pixels around it, their
// coordinate and colour, and the shortcuts that act on that colour.
import { useEffect, useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { colorText, cssColor, type ColorFormat, type ColorSpace } from '../../annotations/color';
import { useI18n } from '../../i18n';
import type { DisplayInfo, Point } from '../types';
import {
  FORMAT_NAMES,
  LOUPE_ASSUMED_HEIGHT,
  LOUPE_CANVAS,
  LOUPE_WIDTH,
  loupePosition,
  sampleLoupe,
  type LoupeSample,
} from './loupeRules';
import './loupe.css';

export type LoupeLoadState = 'loading' | 'ready' | 'unavailable';
export type CopyState = 'idle' | 'copied' | 'failed';

export type PixelLoupeProps = {
  /** Relative to the display, in points. */
  pointer: Point | null;
  visible: boolean;
  display: DisplayInfo;
  sourceUrl: string | null;
  loadState: LoupeLoadState;
  zoom: number;
  copyState: CopyState;
  copyShortcut: string;
  annotationHint?: string | null;
  colorSpace: ColorSpace;
  copyFormat: ColorFormat;
  onSample: (sample: LoupeSample | null) => void;
  onSourceLoaded: () => void;
  onSourceFailed: () => void;
};

export function PixelLoupe(props: PixelLoupeProps): ReactElement {
  const { t } = useI18n();
  const { pointer, display, zoom, loadState, colorSpace } = props;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const imageRef = useRef<HTMLImageElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  // Kept per source: the image may finish loading before an effect run after
  // the commit that set its source, so a flag cleared by such an effect could
  // drop a load that already happened and leave the loupe reading forever.
  const [loadedUrl, setLoadedUrl] = useState<string | null>(null);
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const loaded = props.sourceUrl !== null && loadedUrl === props.sourceUrl;
  const failed = props.sourceUrl !== null && failedUrl === props.sourceUrl;
  const [sample, setSample] = useState<LoupeSample | null>(null);
  const [sampled, setSampled] = useState(false);
  const [height, setHeight] = useState(LOUPE_ASSUMED_HEIGHT);
  const onSample = useRef(props.onSample);
  onSample.current = props.onSample;

  useEffect(() => {
    const canvas = canvasRef.current;
    const image = imageRef.current;
    if (!canvas || !image || !pointer || !loaded || loadState !== 'ready') return;
    const next = sampleLoupe(canvas, image, pointer, display.framePoints, zoom, colorSpace);
    setSample(next);
    setSampled(true);
    onSample.current(next);
  }, [pointer, zoom, colorSpace, display, loaded, loadState]);

  useLayoutEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    const measure = () => setHeight(root.getBoundingClientRect().height || LOUPE_ASSUMED_HEIGHT);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(root);
    return () => observer.disconnect();
  }, []);

  const position = pointer
    ? loupePosition(pointer, display.framePoints, { width: LOUPE_WIDTH, height })
    : { x: 0, y: 0 };
  const ready = loadState === 'ready' && loaded && sample !== null;
  const unavailable = loadState === 'unavailable' || failed || (sampled && sample === null);
  const value = sample ? { hex: sample.color, colorSpace } : null;
  const copyText =
    props.copyState === 'copied'
      ? t('capture.pixelCopied')
      : props.copyState === 'failed'
        ? t('capture.pixelCopyFailed')
        : t('capture.pixelCopyAction');

  return (
    <div
      ref={rootRef}
      className="capture-pixel-loupe"
      role="group"
      aria-label={t('capture.pixelLoupe')}
      hidden={!props.visible}
      style={{ left: position.x, top: position.y, width: LOUPE_WIDTH }}
    >
      {props.sourceUrl ? (
        <img
          ref={imageRef}
          className="capture-pixel-loupe__source"
          alt=""
          crossOrigin="anonymous"
          src={props.sourceUrl}
          onLoad={(event) => {
            setLoadedUrl(event.currentTarget.getAttribute('src'));
            props.onSourceLoaded();
          }}
          onError={(event) => {
            setFailedUrl(event.currentTarget.getAttribute('src'));
            props.onSourceFailed();
          }}
        />
      ) : null}
      <div className="capture-pixel-loupe__preview">
        <canvas ref={canvasRef} width={LOUPE_CANVAS.width} height={LOUPE_CANVAS.height} />
        {ready ? (
          <>
            <span className="capture-pixel-loupe__band capture-pixel-loupe__band--row" style={{ height: zoom, top: 72 - Math.floor(zoom / 2) }} />
            <span className="capture-pixel-loupe__band capture-pixel-loupe__band--column" style={{ width: zoom, left: 119 - Math.floor(zoom / 2) }} />
            <span
              className="capture-pixel-loupe__centre"
              style={{ width: zoom, height: zoom, left: 119 - Math.floor(zoom / 2), top: 72 - Math.floor(zoom / 2) }}
            />
          </>
        ) : (
          <span className="capture-pixel-loupe__state">
            {unavailable ? t('capture.pixelUnavailable') : t('capture.pixelLoading')}
          </span>
        )}
        <span className="capture-pixel-loupe__zoom">{`${zoom}×`}</span>
      </div>
      <div className="capture-pixel-loupe__row">
        <span>{t('capture.pixelCoordinate')}</span>
        <span className="capture-pixel-loupe__coordinate">
          {sample ? `${sample.coordinate.x}, ${sample.coordinate.y}` : unavailable ? t('capture.pixelUnavailable') : '—'}
        </span>
      </div>
      <div className="capture-pixel-loupe__row">
        {value ? <span className="capture-pixel-loupe__swatch" style={{ background: cssColor(value) }} /> : null}
        <span>{FORMAT_NAMES[props.copyFormat]}</span>
        <span className="capture-pixel-loupe__value">
          {value ? colorText(value, props.copyFormat) : unavailable ? t('capture.pixelUnavailable') : '—'}
        </span>
      </div>
      <div className="capture-pixel-loupe__shortcuts">
        <span role="status">
          <kbd>{props.copyShortcut}</kbd> {copyText}
        </span>
        <span>
          <kbd>F</kbd> {t('capture.pixelFormatAction')}
        </span>
        <span>
          <kbd aria-hidden="true">⇕</kbd> {t('capture.pixelZoomAction')}
        </span>
      </div>
      {props.annotationHint ? <div className="capture-pixel-loupe__hint">{props.annotationHint}</div> : null}
    </div>
  );
}

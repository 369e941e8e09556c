// The countdown before a recording starts: over the whole page, its words in
// the middle, or centred on `around` (page points) and kept inside the page.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { PixelSize, Point, Rect } from '../types';
import { centredOn } from './countdownPlacement';

type Props = { seconds: number; around?: Rect | null; page?: PixelSize };

export function RecordingCountdown({ seconds, around = null, page }: Props): ReactElement {
  const { t } = useI18n();
  const box = useRef<HTMLDivElement | null>(null);
  const [at, setAt] = useState<Point | null>(null);
  const { x, y, width, height } = around ?? { x: 0, y: 0, width: 0, height: 0 };
  const placed = around !== null && page !== undefined;
  const pageWidth = page?.width ?? 0;
  const pageHeight = page?.height ?? 0;
  useLayoutEffect(() => {
    const node = box.current;
    if (!placed || !node) {
      setAt(null);
      return;
    }
    const place = () => {
      const next = centredOn({ x, y, width, height }, { width: node.offsetWidth, height: node.offsetHeight }, { width: pageWidth, height: pageHeight });
      setAt((current) => (current && current.x === next.x && current.y === next.y ? current : next));
    };
    place();
    const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    resized?.observe(node);
    return () => resized?.disconnect();
  }, [placed, x, y, width, height, pageWidth, pageHeight]);
  const style: CSSProperties | undefined = placed ? { inset: 'auto', left: at?.x ?? 0, top: at?.y ?? 0, visibility: at ? undefined : 'hidden' } : undefined;
  return (
    <div ref={box} className="capture-recording-countdown" role="status" aria-live="assertive" style={style}>
      <p className="capture-recording-countdown__title">{t('capture.countdownTitle', { seconds })}</p>
      <p className="capture-recording-countdown__hint">{t('capture.countdownCancel')}</p>
    </div>
  );
}

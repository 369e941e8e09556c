// The countdown before a recording starts: over the whole page, its words in
// the middle, or centred on `around` (page points) and kept inside the page.
import type { CSSProperties, ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { PixelSize, Rect } from '../types';
import { useMeasuredPlacement } from '../useMeasuredPlacement';
import { centredOn } from './countdownPlacement';

type Props = { seconds: number; around?: Rect | null; page?: PixelSize };

export function RecordingCountdown({ seconds, around = null, page }: Props): ReactElement {
  const { t } = useI18n();
  const { x, y, width, height } = around ?? { x: 0, y: 0, width: 0, height: 0 };
  const placed = around !== null && page !== undefined;
  const pageWidth = page?.width ?? 0;
  const pageHeight = page?.height ?? 0;
  const { box, at } = useMeasuredPlacement<HTMLDivElement>(
    (size) => (placed ? centredOn({ x, y, width, height }, size, { width: pageWidth, height: pageHeight }) : null),
    [placed, x, y, width, height, pageWidth, pageHeight],
  );
  const style: CSSProperties | undefined = placed ? { inset: 'auto', left: at?.x ?? 0, top: at?.y ?? 0, visibility: at ? undefined : 'hidden' } : undefined;
  return (
    <div ref={box} className="capture-recording-countdown" role="status" aria-live="assertive" style={style}>
      <p className="capture-recording-countdown__title">{t('capture.countdownTitle', { seconds })}</p>
      <p className="capture-recording-countdown__hint">{t('capture.countdownCancel')}</p>
    </div>
  );
}

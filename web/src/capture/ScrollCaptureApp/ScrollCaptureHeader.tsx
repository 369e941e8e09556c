// The window's title and the way the page last moved.
import type { ReactElement } from 'react';
import { useI18n } from '../../i18n';

type Props = { direction: 'up' | 'down' | null };

export function ScrollCaptureHeader({ direction }: Props): ReactElement {
  const { t } = useI18n();
  const line =
    direction === 'up'
      ? t('capture.scrollDirectionUp')
      : direction === 'down'
        ? t('capture.scrollDirectionDown')
        : t('capture.scrollKeepScrolling');
  return (
    <header className="scroll-capture__header" data-drag-region>
      <div data-drag-region>
        <div className="scroll-capture__title" data-drag-region>
          {t('capture.scrollTitle')}
        </div>
        <div className="scroll-capture__subtitle" data-drag-region>
          {line}
        </div>
      </div>
      <span className="scroll-capture__live" data-drag-region>
        {t('capture.scrollLive')}
      </span>
    </header>
  );
}

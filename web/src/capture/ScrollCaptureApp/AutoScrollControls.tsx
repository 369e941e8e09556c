// The two automatic scroll buttons: each starts scrolling its way, and the
// chosen one becomes its stop button.
import type { ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { ScrollStepDirection } from '../scrollCaptureClient';
import { ScrollCaptureIcon } from '../ScrollCaptureIcon';

type Props = {
  direction: ScrollStepDirection | null;
  disabled: boolean;
  onToggle: (direction: ScrollStepDirection) => void;
};

export function AutoScrollControls({ direction, disabled, onToggle }: Props): ReactElement {
  const { t } = useI18n();
  const button = (toward: ScrollStepDirection) => {
    const selected = direction === toward;
    return (
      <button
        type="button"
        className={`vl-btn vl-btn--secondary${selected ? ' is-active' : ''}`}
        aria-pressed={selected}
        disabled={disabled}
        onClick={() => onToggle(toward)}
      >
        <ScrollCaptureIcon name={selected ? 'stop' : toward} />
        {selected ? t('capture.scrollAutoStop') : toward === 'up' ? t('capture.scrollAutoUp') : t('capture.scrollAutoDown')}
      </button>
    );
  };
  return (
    <div className="scroll-capture__auto" data-drag-region>
      <div className="scroll-capture__auto-title" data-drag-region>
        {t('capture.scrollAutoTitle')}
      </div>
      <div className="scroll-capture__auto-buttons" data-drag-region>
        {button('up')}
        {button('down')}
      </div>
    </div>
  );
}

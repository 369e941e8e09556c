// What the window says of the capture's course: the height limit reached, a
// step that needs the pointer over the scrolled window, frames that no longer
// line up with the image, and the last error.
import type { ReactElement } from 'react';
import { useI18n } from '../../i18n';

type Props = {
  limitReached: boolean;
  pointerHint: boolean;
  syncWarning: boolean;
  error: string | null;
};

export function ScrollCaptureNotices({ limitReached, pointerHint, syncWarning, error }: Props): ReactElement {
  const { t } = useI18n();
  return (
    <>
      {limitReached ? (
        <div className="scroll-capture__notice" data-drag-region>
          {t('capture.scrollLimit')}
        </div>
      ) : null}
      {pointerHint ? (
        <div className="scroll-capture__notice scroll-capture__notice--direction" role="status" data-drag-region>
          {t('capture.scrollAutoPointerHint')}
        </div>
      ) : null}
      {syncWarning ? (
        <div className="scroll-capture__notice scroll-capture__notice--direction" data-drag-region>
          {t('capture.scrollSyncWarning')}
        </div>
      ) : null}
      {error ? (
        <div className="scroll-capture__error" role="alert" data-drag-region>
          {error}
        </div>
      ) : null}
    </>
  );
}

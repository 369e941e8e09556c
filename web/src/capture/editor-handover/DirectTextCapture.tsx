// A text capture's result view: the captured image filling the window and the
// text recognition panel beside it. Closing discards the session once, then
// closes the overlays.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { CaptureClient, CaptureOutputClient, CapturedImageResult } from '../captureClient';

type Props = {
  client: CaptureClient;
  output: CaptureOutputClient;
  result: CapturedImageResult;
  onReady: () => void;
};

export function DirectTextCapture({ client, output, result, onReady }: Props): ReactElement {
  const { t } = useI18n();
  const [closing, setClosing] = useState(false);
  const [closeFailed, setCloseFailed] = useState(false);
  const [imageFailed, setImageFailed] = useState(false);
  const discarded = useRef<Promise<unknown> | null>(null);
  const busy = useRef(false);

  useEffect(() => {
    onReady();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const close = () => {
    if (busy.current) return;
    busy.current = true;
    setClosing(true);
    setCloseFailed(false);
    discarded.current ??= output.cancelSession(result.sessionId).catch(() => {});
    void discarded.current
      .then(() => output.closeEditor())
      .then(
        () => {},
        () => {
          busy.current = false;
          setClosing(false);
          setCloseFailed(true);
        },
      );
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  return (
    <div className="capture-text-view">
      <img
        className="capture-text-view__image"
        alt=""
        draggable={false}
        src={client.imageSource(result.sourcePath)}
        onError={() => setImageFailed(true)}
      />
      <div className="capture-text-view__panel" role="dialog" aria-label={t('ocr.captureText')}>
        {imageFailed ? <p role="alert">{t('ocr.failed')}</p> : null}
        {closeFailed ? <p role="alert">{t('ocr.closeFailed')}</p> : null}
        <button type="button" className="vl-btn vl-btn--secondary" disabled={closing} onClick={close}>
          {closing ? t('annotation.working') : t('capture.close')}
        </button>
      </div>
    </div>
  );
}

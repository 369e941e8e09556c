// The layer a confirmed capture is edited in: a notice when the window could
// not be told where the editor takes input, the adjusted region's new image
// loading out of sight until it can replace the shown one, and the editor
// itself (or the text capture view) as its children.
import type { ReactElement, ReactNode, RefObject } from 'react';
import { useI18n } from '../../i18n';

type Props = {
  layerRef: RefObject<HTMLDivElement | null>;
  /** A scrolling capture runs: the layer stays hidden until its result replaces the image. */
  hidden: boolean;
  inputFailed: boolean;
  onRetryInput: () => void;
  /** The adjusted region's new image, while it loads. */
  preloadSource: string | null;
  onPreloaded: () => void;
  onPreloadFailed: () => void;
  children: ReactNode;
};

export function EditorLayer(props: Props): ReactElement {
  const { t } = useI18n();
  return (
    <div ref={props.layerRef} className="capture-editor-layer" hidden={props.hidden}>
      {props.inputFailed ? (
        <div className="capture-editor-layer__notice" role="alert">
          <p>{t('annotation.windowInputFailed')}</p>
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={props.onRetryInput}>
            {t('editor.retry')}
          </button>
        </div>
      ) : null}
      {props.preloadSource ? (
        <img
          className="capture-editor-layer__preload"
          alt=""
          width={1}
          height={1}
          src={props.preloadSource}
          onLoad={props.onPreloaded}
          onError={props.onPreloadFailed}
        />
      ) : null}
      {props.children}
    </div>
  );
}

// Under the inline text editor: what Enter, Shift+Enter and Escape do with the
// text being typed, so Escape's discard is never a surprise.
import type { ReactElement } from 'react';
import { useI18n } from '../i18n';

export type TextEditHintProps = {
  /** The text area's top-left corner and height, in editor pixels. */
  left: number;
  top: number;
  height: number;
};

export function TextEditHint({ left, top, height }: TextEditHintProps): ReactElement {
  const { t } = useI18n();
  return (
    <div className="annotation-editor__hint annotation-editor__text-hint" role="note" style={{ left, top: top + height + 6 }}>
      {t('annotation.textEditHint')}
    </div>
  );
}

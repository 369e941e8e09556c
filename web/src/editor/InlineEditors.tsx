// The inputs typed into on the image: the text or tag being written, with its
// hint, and the text of a QR code. Enter commits, Escape drops the draft.
import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { ANNOTATION_FONT_FAMILY, defaultMeasurer, inlineTagLayout } from '../annotations';
import { useI18n } from '../i18n';
import type { Box } from './editorLayout';
import type { QrInput, TextEditor } from './editingState';
import { TextEditHint } from './TextEditHint';

export type InlineEditorsProps = {
  textEditor: TextEditor | null;
  qrInput: QrInput | null;
  imageBox: Box;
  imageHeight: number;
  /** Screen points per image pixel. */
  scale: number;
  /** A new code takes the current colour and text size. */
  qrColor: string;
  qrFontSize: number;
  onTextChange: (editor: TextEditor) => void;
  onQrChange: (input: QrInput) => void;
  /** Closes the open input, committing its draft or not. */
  onClose: (commit: boolean) => void;
};

/**
 * Where the text field lies in the view and its font size there: over the
 * drawn letters, a tag's inside its bubble (not at its anchor dot, where a
 * caret would blink beside the text being typed).
 */
export function textField(editor: TextEditor, imageBox: Box, imageHeight: number, scale: number) {
  const { draft } = editor;
  if (draft.kind === 'tag' && draft.textLayout === 'inline') {
    const size = { width: imageBox.width / scale, height: imageHeight };
    const { textRect, fontPx } = inlineTagLayout({ ...draft, text: editor.value }, size, defaultMeasurer());
    return { left: imageBox.x + textRect.x * scale, top: imageBox.y + textRect.y * scale, fontSize: fontPx * scale };
  }
  const at = draft.kind === 'tag' ? draft.anchor : draft.origin;
  return { left: imageBox.x + at.x * imageBox.width, top: imageBox.y + at.y * imageBox.height, fontSize: draft.fontSize * imageHeight * scale };
}

export function InlineEditors({ textEditor, qrInput, imageBox, imageHeight: H, scale: k, qrColor, qrFontSize, onTextChange, onQrChange, onClose }: InlineEditorsProps) {
  const { t } = useI18n();
  const textAreaRef = useRef<HTMLTextAreaElement>(null);

  // Inline text editor focus.
  useEffect(() => {
    const el = textAreaRef.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [textEditor?.draft.id]);

  const closeOn = (e: ReactKeyboardEvent, commitKey: (e: ReactKeyboardEvent) => boolean) => {
    if (e.nativeEvent.isComposing) return;
    if (commitKey(e)) {
      e.preventDefault();
      onClose(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose(false);
    }
  };

  const field = textEditor ? textField(textEditor, imageBox, H, k) : null;
  return (
    <>
      {textEditor && field && (
        <textarea
          ref={textAreaRef}
          className="annotation-editor__text-input"
          aria-label={t(textEditor.draft.kind === 'tag' ? 'annotation.tag' : 'annotation.text')}
          value={textEditor.value}
          maxLength={500}
          wrap="off"
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          rows={Math.max(1, textEditor.value.split('\n').length)}
          style={{
            left: field.left,
            top: field.top,
            // The annotation's font, so that the caret and a selection sit on
            // the letters; the letters themselves are the draft's, redrawn
            // under the field as it is typed: the field's own, a line box
            // apart from them, would show every letter twice.
            fontFamily: ANNOTATION_FONT_FAMILY,
            fontSize: field.fontSize,
            color: 'transparent',
            // A tag's letters are white on its bubble of the chosen colour.
            caretColor: textEditor.draft.kind === 'tag' ? '#ffffff' : textEditor.draft.color,
          }}
          onChange={(e) => onTextChange({ ...textEditor, value: e.target.value })}
          onKeyDown={(e) => closeOn(e, (key) => key.key === 'Enter' && !key.shiftKey)}
          onBlur={(e) => {
            if (e.relatedTarget && (e.relatedTarget as Element).closest?.('.editor-tool-options')) return;
            onClose(true);
          }}
        />
      )}
      {textEditor && field && (
        <TextEditHint
          left={field.left}
          top={field.top}
          // The text area's rows at its line height of 1.25.
          height={Math.max(1, textEditor.value.split('\n').length) * field.fontSize * 1.25}
        />
      )}
      {qrInput && (
        <input
          autoFocus
          className="annotation-editor__qr-input"
          aria-label={t('annotation.qr')}
          placeholder={t('annotation.qrPlaceholder')}
          maxLength={512}
          value={qrInput.value}
          style={{ left: imageBox.x + qrInput.point.x * imageBox.width, top: imageBox.y + qrInput.point.y * imageBox.height, color: qrColor, fontSize: qrFontSize * H * k }}
          onChange={(e) => onQrChange({ ...qrInput, value: e.target.value })}
          onKeyDown={(e) => closeOn(e, (key) => key.key === 'Enter')}
          onBlur={() => onClose(true)}
        />
      )}
    </>
  );
}

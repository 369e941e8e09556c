// One focusable button over each annotation while the select tool is on, so
// the keyboard can reach, select and open every element.
import { annotationBounds, type Annotation, type TagAnnotation, type TextAnnotation } from '../annotations';
import { useI18n, type MessageKey } from '../i18n';

export type ElementTargetsProps = {
  annotations: readonly Annotation[];
  width: number;
  height: number;
  onSelect: (id: string) => void;
  /** Enter on a text or tag opens it for typing. */
  onEditText: (annotation: TextAnnotation | TagAnnotation) => void;
};

export function ElementTargets({ annotations, width: W, height: H, onSelect, onEditText }: ElementTargetsProps) {
  const { t } = useI18n();
  return (
    <>
      {annotations.map((a, index) => {
        const b = annotationBounds(a, { width: W, height: H });
        const w = Math.max(0.01, b.width);
        const h = Math.max(0.01, b.height);
        return (
          <button
            key={a.id}
            type="button"
            className="annotation-editor__target"
            aria-label={t('annotation.selectElement', { kind: t(`annotation.tool.${a.kind === 'redaction' ? a.mode : a.kind === 'mosaicStroke' ? 'mosaic' : a.kind}` as MessageKey), index: index + 1 })}
            data-annotation-id={a.id}
            style={{ left: `${b.x * 100}%`, top: `${b.y * 100}%`, width: `${w * 100}%`, height: `${h * 100}%` }}
            onFocus={() => onSelect(a.id)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && (a.kind === 'text' || a.kind === 'tag')) {
                e.preventDefault();
                e.stopPropagation();
                onEditText(a);
              }
            }}
          />
        );
      })}
    </>
  );
}

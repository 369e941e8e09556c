// The stage: the shown image and its canvases, the annotation layer, the
// keyboard targets and the crop frame, placed over the image box and taking
// the pointer and wheel input.
import { useState, type PointerEvent as ReactPointerEvent, type RefObject, type WheelEvent as ReactWheelEvent } from 'react';
import type { AnnotationDocument, SnapGuide, TagAnnotation, TextAnnotation, ToolName, WindowOptions } from '../annotations';
import { useI18n } from '../i18n';
import { EffectSourceContext, imageEffectSource, type EffectSource } from '../annotations/live/effectPreview';
import type { Box } from './editorLayout';
import type { TextEditor } from './editingState';
import type { CropAndRotate } from './useCropAndRotate';
import { CHECKER } from './checkerPattern';
import { useImageCanvases } from './useImageCanvases';
import { AnnotationLayer } from './AnnotationLayer';
import { ElementTargets } from './ElementTargets';
import { CropOverlay } from './CropOverlay';

export type StageInput = {
  onPointerDown: (e: ReactPointerEvent) => void;
  onPointerMove: (e: ReactPointerEvent) => void;
  onPointerUp: (e: ReactPointerEvent, cancelled?: boolean) => void;
  onDoubleClick: (e: ReactPointerEvent) => void;
  onWheel: (e: ReactWheelEvent) => void;
};

export type EditorStageProps = {
  imageRef: RefObject<HTMLImageElement | null>;
  /** The shown document (a gesture's preview while one runs) and the present entry under it. */
  document: AnnotationDocument;
  presentDocument: AnnotationDocument;
  sourceUrl: string;
  tool: ToolName;
  spaceHeld: boolean;
  textEditor: TextEditor | null;
  editorOpen: boolean;
  guides: SnapGuide[];
  imageBox: Box;
  scale: number;
  /** CSS border radius of the stage: the frame's corners, square on top under a title bar. */
  borderRadius: string | number;
  transparent: boolean;
  effectiveWindow: WindowOptions | undefined;
  input: StageInput;
  crop: CropAndRotate;
  onSelectElement: (id: string) => void;
  onEditText: (annotation: TextAnnotation | TagAnnotation) => void;
  /** The shown image has loaded from `url`. */
  onSourceLoaded: (url: string, image: HTMLImageElement) => void;
  onReady: () => void;
};

export function EditorStage(p: EditorStageProps) {
  const { t } = useI18n();
  const { imageRef, document: doc, imageBox, effectiveWindow, input, crop } = p;
  const image = doc.image;
  const W = image.widthPixels;
  const H = image.heightPixels;
  const [loaded, setLoaded] = useState(false);
  const [effectSource, setEffectSource] = useState<EffectSource | null>(null);
  const { windowCanvas, spotlightCanvas, hasSpotlight, spotlightFailed } = useImageCanvases({ imageRef, loaded, document: doc, sourceUrl: p.sourceUrl, effectiveWindow });

  const onImageLoad = () => {
    const img = imageRef.current;
    const url = img?.getAttribute('src');
    if (img && url) p.onSourceLoaded(url, img);
    // Mosaics and blurs are previewed from the shown image's own pixels.
    if (img) setEffectSource(imageEffectSource(img, W, H));
    setLoaded(true);
    p.onReady();
  };

  return (
    <div
      className="annotation-editor__stage"
      role="group"
      aria-label={t('annotation.screenshotAnnotations')}
      title={image.contentEdges?.length ? `${t('annotation.zoomHint')} · ${t('annotation.contentEdgesHint')}` : t('annotation.zoomHint')}
      data-tool={p.tool}
      data-panning={p.spaceHeld ? 'true' : undefined}
      style={{ left: imageBox.x, top: imageBox.y, width: imageBox.width, height: imageBox.height, borderRadius: p.borderRadius, ...(p.transparent ? CHECKER : {}) }}
      onPointerDown={input.onPointerDown}
      onPointerMove={input.onPointerMove}
      onPointerUp={(e) => input.onPointerUp(e)}
      onPointerCancel={(e) => input.onPointerUp(e, true)}
      onDoubleClick={(e) => input.onDoubleClick(e as unknown as ReactPointerEvent)}
      onWheel={input.onWheel}
    >
      <img
        ref={imageRef}
        className="annotation-editor__image"
        src={p.sourceUrl}
        alt={t('annotation.capturedScreenshot')}
        crossOrigin="anonymous"
        draggable={false}
        onLoad={onImageLoad}
        style={{ visibility: effectiveWindow || (hasSpotlight && !spotlightFailed) ? 'hidden' : undefined }}
      />
      {effectiveWindow && <canvas ref={windowCanvas} className="annotation-editor__image" aria-hidden="true" />}
      {hasSpotlight && <canvas ref={spotlightCanvas} className="annotation-editor__image" aria-hidden="true" />}
      {hasSpotlight && spotlightFailed && <p className="annotation-editor__notice">{t('annotation.spotlightFailed')}</p>}
      <EffectSourceContext.Provider value={effectSource}>
        <AnnotationLayer document={doc} textEditor={p.textEditor} editorOpen={p.editorOpen} guides={p.guides} tool={p.tool} scale={p.scale} />
      </EffectSourceContext.Provider>
      {p.tool === 'select' && !p.editorOpen && <ElementTargets annotations={p.presentDocument.annotations} width={W} height={H} onSelect={p.onSelectElement} onEditText={p.onEditText} />}
      {crop.cropDraft && (
        <CropOverlay
          draft={crop.cropDraft}
          width={W}
          height={H}
          valid={crop.cropValid}
          onCropDown={crop.onCropDown}
          onPointerMove={input.onPointerMove}
          onPointerUp={(e) => input.onPointerUp(e)}
          onNudge={crop.nudgeCrop}
          onApply={() => crop.applyCropDraft()}
        />
      )}
    </div>
  );
}

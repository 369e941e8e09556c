// What a confirmed capture becomes inside the overlay: the annotation editor
// over the captured region (once its module has arrived), or, for a text
// capture, the text recognition view; both in the layer that tells the window
// where they take input.
import type { ComponentType, ReactElement, RefObject } from 'react';
import type { ColorValue } from '../../annotations/color/color';
import { useI18n } from '../../i18n';
import type { CaptureClient, CaptureOutputClient, CapturedImageResult } from '../captureClient';
import type { OverlayCapture } from '../confirm/useOverlayCapture';
import type { DimensionUnitState } from '../geometry/useDimensionUnit';
import type { ScreenshotSettings } from '../settings/screenshotPreflight';
import type { Rect } from '../types';
import { DirectTextCapture } from './DirectTextCapture';
import { EditorLayer } from './EditorLayer';
import type { AnnotationEditorProps } from './loadAnnotationEditor';
import type { ProvisionalSelection } from './SelectionAdjustment';

type Props = {
  result: CapturedImageResult;
  layerRef: RefObject<HTMLDivElement | null>;
  hitRegions: { failed: boolean; retry: () => void };
  /** The editor's component, null until its module has arrived. */
  Editor: ComponentType<AnnotationEditorProps> | null;
  textCapture: boolean;
  client: CaptureClient;
  outputClient: CaptureOutputClient;
  capture: Pick<OverlayCapture, 'scroll' | 'recapture' | 'editorReady' | 'editingStarted' | 'startScrollingFromEditor'>;
  displayFrame: Rect;
  adjusting: boolean;
  initialColor: ColorValue | null;
  provisionalSelection: ProvisionalSelection | undefined;
  screenshotSettings: ScreenshotSettings;
  /** Why this session cannot take a scrolling capture, or null where it can. */
  scrollingUnavailable: string | null;
  unit: DimensionUnitState;
  onCancel: () => void;
};

export function OverlayEditor(props: Props): ReactElement {
  const { t } = useI18n();
  const { result, client, capture, Editor, unit } = props;
  const { scroll, recapture } = capture;
  return (
    <EditorLayer
      layerRef={props.layerRef}
      hidden={scroll.scrolling}
      inputFailed={props.hitRegions.failed}
      onRetryInput={props.hitRegions.retry}
      preloadSource={recapture.preload ? client.imageSource(recapture.preload.sourcePath) : null}
      onPreloaded={recapture.onPreloaded}
      onPreloadFailed={recapture.onPreloadFailed}
    >
      {props.textCapture ? (
        <DirectTextCapture client={client} output={props.outputClient} result={result} onReady={capture.editorReady} />
      ) : Editor ? (
        <Editor
          image={result}
          sourceUrl={client.imageSource(result.sourcePath)}
          displayFrame={props.displayFrame}
          selectionAdjusting={props.adjusting}
          onEditingStarted={capture.editingStarted}
          onReady={capture.editorReady}
          client={props.outputClient}
          initialColor={props.initialColor}
          selectionUpdatePending={recapture.updatePending}
          provisionalSelection={props.provisionalSelection}
          externalOperationPending={scroll.pending}
          externalOperationPendingLabel={t('capture.scrollStarting')}
          externalOperationError={scroll.error}
          onCancelExternalOperation={props.onCancel}
          onStartScrollingCapture={capture.startScrollingFromEditor}
          scrollingCaptureUnavailable={props.scrollingUnavailable}
          initialFormat={props.screenshotSettings.format}
          initialBackground={props.screenshotSettings.background}
          qrClient={client.qr}
          ocrClient={client.ocr}
          dimensionUnit={unit.unit}
          onDimensionUnitChange={unit.change}
          dimensionUnitChangeDisabled={unit.saving}
        />
      ) : null}
    </EditorLayer>
  );
}

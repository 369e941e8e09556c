// The annotation editor as the capture overlay hands over to it: the overlay
// speaks of its selection, output client and pending scrolling start in its own
// terms, and this maps them onto the editor's inputs.
import { useMemo, type ReactElement } from 'react';
import type { ContentEdge, CapturedImageResult as EditorImage } from '../../annotations/model/types';
import type { ColorValue } from '../../annotations/color/color';
import type { RasterFormat } from '../../annotations/output/editProject';
import { outputClient as standardOutputClient } from '../../annotations/output/outputClient';
import AnnotationEditor from '../../editor/AnnotationEditor';
import type { QrClient, QrResult } from '../../editor/qrClient';
import type { Background } from '../../settings/BackgroundSettingsControl';
import type { ScreenshotBackground } from '../../shared/defaults';
import type { DimensionUnit } from '../../shared/types';
import type { CaptureOutputClient, CapturedImageResult } from '../captureClient';
import type { CaptureOcrClient } from '../captureOcrClient';
import type { Rect } from '../types';
import { SelectionAdjustment, type ProvisionalSelection } from './SelectionAdjustment';
import { TextRecognitionControl } from './TextRecognitionControl';

type OverlayQrClient = {
  recognize(sessionId: string): Promise<unknown>;
  copy(sessionId: string, resultId: string): Promise<unknown>;
  open(sessionId: string, resultId: string): Promise<unknown>;
};

export type OverlayAnnotationEditorProps = {
  image: CapturedImageResult;
  sourceUrl: string;
  displayFrame: Rect;
  selectionAdjusting: boolean;
  onEditingStarted: () => void;
  onReady: () => void;
  client?: CaptureOutputClient | undefined;
  qrClient?: OverlayQrClient | undefined;
  ocrClient?: CaptureOcrClient | undefined;
  initialFormat?: RasterFormat | undefined;
  initialBackground?: ScreenshotBackground | undefined;
  initialColor?: ColorValue | null | undefined;
  onStartScrollingCapture?: (() => void) | undefined;
  scrollingCaptureUnavailable?: string | null | undefined;
  selectionUpdatePending?: boolean | undefined;
  provisionalSelection?: ProvisionalSelection | undefined;
  externalOperationPending?: boolean | undefined;
  externalOperationPendingLabel?: string | undefined;
  externalOperationError?: string | null | undefined;
  onCancelExternalOperation?: (() => void) | undefined;
  dimensionUnit?: DimensionUnit | undefined;
  onDimensionUnitChange?: ((unit: DimensionUnit) => void) | undefined;
  dimensionUnitChangeDisabled?: boolean | undefined;
};

/** The capture result in the editor's form; a result always names its target, the display is the fallback. */
export function editorImage(image: CapturedImageResult, displayFrame: Rect): EditorImage {
  const target = image.target ?? { kind: 'display' as const, displayId: '', rectPoints: displayFrame };
  const edges = (image.contentEdges ?? []) as ContentEdge[];
  const windowId = target.windowId === undefined ? undefined : Number(target.windowId);
  return {
    sessionId: image.sessionId,
    sourcePath: image.sourcePath,
    widthPixels: image.widthPixels,
    heightPixels: image.heightPixels,
    scaleFactor: image.scaleFactor,
    colorSpace: image.colorSpace === 'display-p3' ? 'display-p3' : 'srgb',
    ...(edges.length > 0 ? { contentEdges: edges } : {}),
    target: {
      kind: target.kind,
      displayId: target.displayId,
      rectPoints: target.rectPoints,
      ...(windowId === undefined ? {} : { windowId }),
    },
  };
}

export default function OverlayAnnotationEditor(props: OverlayAnnotationEditorProps): ReactElement {
  const { client, qrClient, ocrClient, onStartScrollingCapture } = props;
  const image = useMemo(() => editorImage(props.image, props.displayFrame), [props.image, props.displayFrame]);
  // The overlay's client only overrides how a session ends; the editor's standard client does the rest.
  const output = useMemo(
    () =>
      client && {
        ...standardOutputClient,
        cancelSession: async (sessionId: string) => void (await client.cancelSession(sessionId)),
        closeEditor: async () => void (await client.closeEditor()),
      },
    [client],
  );
  const qr = useMemo<QrClient | undefined>(
    () =>
      qrClient && {
        recognize: async (sessionId) => (await qrClient.recognize(sessionId)) as QrResult[],
        copy: async (sessionId, resultId) => void (await qrClient.copy(sessionId, resultId)),
        open: async (sessionId, resultId) => void (await qrClient.open(sessionId, resultId)),
      },
    [qrClient],
  );
  const pending = Boolean(props.externalOperationPending);
  const external =
    pending || props.externalOperationError
      ? {
          pending,
          ...(props.externalOperationPendingLabel ? { label: props.externalOperationPendingLabel } : {}),
          error: props.externalOperationError ?? null,
          ...(props.onCancelExternalOperation ? { cancel: props.onCancelExternalOperation } : {}),
        }
      : undefined;
  const unit = props.dimensionUnit ?? 'points';
  const adjustment =
    props.selectionAdjusting && props.provisionalSelection ? (
      <SelectionAdjustment
        selection={props.provisionalSelection}
        displaySize={{ width: props.displayFrame.width, height: props.displayFrame.height }}
        scaleFactor={props.image.scaleFactor}
        unit={unit}
        onUnitChange={props.onDimensionUnitChange}
        unitChangeDisabled={Boolean(props.dimensionUnitChangeDisabled)}
      />
    ) : undefined;

  return (
    <AnnotationEditor
      image={image}
      sourceUrl={props.sourceUrl}
      displayFrame={props.displayFrame}
      {...(output ? { outputClient: output } : {})}
      {...(qr ? { qrClient: qr } : {})}
      {...(props.initialFormat ? { initialFormat: props.initialFormat } : {})}
      // The screenshot settings were checked word by word when they were read.
      {...(props.initialBackground ? { initialBackground: props.initialBackground as Background } : {})}
      initialColor={props.initialColor ?? null}
      {...(onStartScrollingCapture ? { startScrollingCapture: async () => onStartScrollingCapture() } : {})}
      {...(props.scrollingCaptureUnavailable ? { scrollingCaptureUnavailable: props.scrollingCaptureUnavailable } : {})}
      selectionUpdatePending={Boolean(props.selectionUpdatePending)}
      {...(adjustment ? { selectionAdjustment: adjustment } : {})}
      {...(ocrClient
        ? {
            textRecognition: (control: { offered: boolean; disabled: boolean; onOpenChange: (open: boolean) => void }) => (
              <TextRecognitionControl {...control} sessionId={image.sessionId} client={ocrClient} />
            ),
          }
        : {})}
      {...(external ? { externalOperation: external } : {})}
      dimensionUnit={unit}
      onEditingStarted={props.onEditingStarted}
      onReady={props.onReady}
    />
  );
}

// What a host gives the screenshot annotation editor: the captured image and
// where to show it, what the editor starts from, the clients it works through
// and the host's own controls and operations.
import type { ReactNode } from 'react';
import type { AnnotationDocument, CapturedImageResult, ColorValue, WindowOptions } from '../annotations';
import type { OutputClient } from '../annotations/output/outputClient';
import type { RasterFormat } from '../annotations/output/editProject';
import type { HdrClient } from '../annotations/hdr/hdrClient';
import type { GpuBackend } from '../annotations/hdr/liveHdrCanvas';
import type { Background } from '../settings/BackgroundSettingsControl';
import type { Box } from './editorLayout';
import type { QrClient } from './qrClient';

export type ExternalOperation = { pending: boolean; label?: string; error?: string | null; cancel?: () => void };

export type AnnotationEditorProps = {
  image: CapturedImageResult;
  sourceUrl: string;
  /** The area the editor may use, in display points; the image's target rect by default. */
  displayFrame?: Box;
  previewRect?: Box;
  /** The largest scale the fitted view may draw the output at (a host window that must not enlarge it). */
  maxFitScale?: number;
  initialDocument?: AnnotationDocument | null;
  initialFormat?: RasterFormat;
  initialBackground?: Background;
  initialWindowBackground?: WindowOptions;
  initialColor?: ColorValue | null;
  outputClient?: OutputClient;
  hdrClient?: HdrClient;
  qrClient?: QrClient;
  /** The text recognition control, placed in the toolbar while the image is untouched. */
  textRecognition?: (props: { offered: boolean; disabled: boolean; onOpenChange: (open: boolean) => void }) => ReactNode;
  startScrollingCapture?: () => Promise<void>;
  /** Why this session cannot take a scrolling capture; the control then stays disabled with it. */
  scrollingCaptureUnavailable?: string;
  selectionUpdatePending?: boolean;
  /** The overlay's selection surface and widgets, while the selection can still be adjusted. */
  selectionAdjustment?: ReactNode;
  externalOperation?: ExternalOperation;
  dimensionUnit?: 'pixels' | 'points';
  onEditingStarted?: () => void;
  onReady?: () => void;
  /** The GPU behind the live HDR preview; WebGPU unless a test gives its own. */
  gpuBackend?: GpuBackend;
};

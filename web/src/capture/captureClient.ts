// The overlay page's client of the command bridge: one operation per command.
import { convertMediaSrc, invoke, type UnlistenFn } from '../shared/bridge';
import { onPayload } from '../shared/clients/events';
import { permissionsClient } from '../shared/clients';
import type { CaptureRequest, DesktopCapabilities } from '../shared/types';
import { nextActivationToken } from './activationToken';
import { captureOcrClient } from './captureOcrClient';
import { captureQrClient } from './captureQrClient';
import type { ElementBounds } from './elementDrag/combineElementBounds';
import type { CaptureContextPayload, Point, Rect, UiElementInfo } from './types';

// Marked when the overlay page reports ready; see pageStart.ts.
export const OVERLAY_READY_MARK = 'velmora-capture-overlay-ready';

export type { DesktopCapabilities };

export type FrozenCapture = {
  sessionId: string;
  sourcePath: string;
  widthPixels: number;
  heightPixels: number;
  scaleFactor: number;
  colorSpace?: 'srgb' | 'display-p3';
  display?: unknown;
};

export type CapturedImageResult = {
  sessionId: string;
  sourcePath: string;
  widthPixels: number;
  heightPixels: number;
  scaleFactor: number;
  colorSpace?: string;
  contentEdges?: unknown[];
  target?: CaptureRequest;
};

export type PointerTracked = { displayId: string; x: number; y: number; moved: boolean };
export type AccessibilityElementChanged = { displayId: string; sequence: number; element: UiElementInfo | null };
export type EditorHitRegion = Rect;

export { captureOcrClient, captureQrClient };

/** What the overlay hands the editor and the text capture view for ending a capture. */
export const captureOutputClient = {
  cancelSession: (sessionId: string) => invoke<null>('cancel_session', { sessionId }),
  closeEditor: () => invoke<null>('close_capture_overlays'),
};

export type CaptureOutputClient = typeof captureOutputClient;

export const captureClient = {
  resolveDragElements: (sessionId: string, displayId: string, anchor: Point, point: Point) =>
    invoke<ElementBounds | null>('resolve_drag_elements', {
      request: { schemaVersion: 1, captureSessionId: sessionId, displayId, anchor, point },
    }),
  desktopCapabilities: () => invoke<DesktopCapabilities>('desktop_capabilities'),
  activeCaptureContext: () => invoke<CaptureContextPayload>('active_capture_context'),
  refreshCaptureContext: () => invoke<CaptureContextPayload>('refresh_capture_context'),
  captureOverlayReady: (captureSessionId: string, displayId: string) => {
    // Read with the page-start mark by the app's start-up speed check.
    performance.mark(OVERLAY_READY_MARK);
    return invoke<null>('capture_overlay_ready', { captureSessionId, displayId });
  },
  activateCaptureDisplay: (displayId: string) =>
    invoke<null>('activate_capture_display', { displayId, activationToken: nextActivationToken() }),
  captureTarget: (request: CaptureRequest, operationId: string) =>
    invoke<CapturedImageResult>('capture_target', { request, operationId }),
  frozenCapture: (captureSessionId: string, displayId: string) =>
    invoke<FrozenCapture>('frozen_capture', { captureSessionId, displayId }),
  captureFrozenTarget: (captureSessionId: string, request: CaptureRequest, operationId: string) =>
    invoke<CapturedImageResult>('capture_frozen_target', { captureSessionId, request, operationId }),
  releaseFrozenCaptures: (captureSessionId: string) => invoke<null>('release_frozen_captures', { captureSessionId }),
  copyPixelColor: (value: string) => invoke<null>('copy_pixel_color', { value }),
  cancelCapture: (operationId: string) => invoke<null>('cancel_capture', { operationId }),
  cancelSession: (sessionId: string) => invoke<null>('cancel_session', { sessionId }),
  retainCaptureOverlay: (displayId: string) => invoke<null>('retain_capture_overlay', { displayId }),
  captureEditorReady: () => invoke<null>('capture_editor_ready'),
  recordScreenshotToEditor: (durationMs: number) => invoke<null>('record_screenshot_to_editor', { durationMs }),
  updateEditorHitRegions: (regions: EditorHitRegion[], revision = nextActivationToken()) =>
    invoke<null>('update_capture_editor_hit_regions', { input: { version: 1, revision, regions } }),
  closeCaptureOverlays: () => invoke<null>('close_capture_overlays'),
  openMicrophoneSettings: () => permissionsClient.openSettings('microphone'),
  openCameraSettings: () => permissionsClient.openSettings('camera'),
  openInputMonitoringSettings: () => permissionsClient.openSettings('inputMonitoring'),
  onActiveDisplayChanged: (handler: (displayId: string) => void): Promise<UnlistenFn> =>
    onPayload<string>('capture-active-display-changed', handler),
  onCapturePointerTracked: (handler: (payload: PointerTracked) => void): Promise<UnlistenFn> =>
    onPayload<PointerTracked>('capture-pointer-tracked', handler),
  onAccessibilityElementChanged: (handler: (payload: AccessibilityElementChanged) => void): Promise<UnlistenFn> =>
    onPayload<AccessibilityElementChanged>('capture-accessibility-element-changed', handler),
  // A frozen frame is megabytes the overlay waits for: through the loopback
  // server the network process reads it in large pieces, where the asset
  // scheme hands WebKit 8 KiB per turn of the app's main loop.
  imageSource: (path: string) => convertMediaSrc(path),
  qr: captureQrClient,
  ocr: captureOcrClient,
};

export type CaptureClient = typeof captureClient;

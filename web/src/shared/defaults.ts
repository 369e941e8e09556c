import type { AppSettings, DimensionUnit, DragSelectionMode } from './types';

export type RecordingPresentation = {
  cursorStyle: 'light' | 'dark' | 'system';
  cursorScale: number;
  cameraBorder: boolean;
  /** Where the camera sits in the free space of the frame, 0 to 10,000 per axis; absent means by `cameraPosition`. */
  cameraPlacement?: { x: number; y: number };
};

export const defaultRecordingPresentation: Readonly<RecordingPresentation> = Object.freeze({
  cursorStyle: 'light',
  cursorScale: 100,
  cameraBorder: true,
});

export type RecordingSettings = {
  microphone: boolean;
  microphoneDeviceId: string | null;
  systemAudio: boolean;
  camera: boolean;
  cameraDeviceId: string | null;
  cameraPreviewMirrored: boolean;
  cameraOutputMirrored: boolean;
  cameraPosition: string;
  presentation: RecordingPresentation;
  cursorFollow: boolean;
  showsCursor: boolean;
  showMouseClicks: boolean;
  recordKeyboardShortcuts: boolean;
  frameRate: number;
  quality: string;
  codec: string;
  outputScale: string;
  countdownSeconds: number;
};

// Member order is the order the native side writes, so a saved copy compares equal.
export const defaultRecordingSettings: Readonly<RecordingSettings> = Object.freeze({
  microphone: false,
  microphoneDeviceId: null,
  systemAudio: true,
  camera: false,
  cameraDeviceId: null,
  cameraPreviewMirrored: true,
  cameraOutputMirrored: true,
  cameraPosition: 'bottomRight',
  presentation: defaultRecordingPresentation,
  cursorFollow: false,
  showsCursor: true,
  showMouseClicks: false,
  recordKeyboardShortcuts: false,
  frameRate: 30,
  quality: 'high',
  codec: 'h264',
  outputScale: 'original',
  countdownSeconds: 3,
});

export type BackgroundPadding = 'none' | 'small' | 'medium' | 'large';

export type ScreenshotBackground = {
  kind: string;
  color: string;
  secondaryColor: string;
  angleDegrees: number;
  padding: BackgroundPadding;
  cornerRadius: string;
  shadow: boolean;
  windowFrame?: string;
};

export const defaultScreenshotBackground: Readonly<ScreenshotBackground> = Object.freeze({
  kind: 'original',
  color: '#F5F7FAFF',
  secondaryColor: '#DCEBFFFF',
  angleDegrees: 135,
  padding: 'none',
  cornerRadius: 'none',
  shadow: false,
});

/** Padding as a fraction of the image's shorter side. */
export const backgroundPaddingFraction: Readonly<Record<BackgroundPadding, number>> = Object.freeze({
  none: 0,
  small: 0.01,
  medium: 0.025,
  large: 0.05,
});

/** A transparent background has nothing to round or shade. */
export function normalizeBackground<B extends ScreenshotBackground>(background: B): B {
  return background.kind === 'transparent' ? { ...background, cornerRadius: 'none', shadow: false } : background;
}

export function dimensionUnitOf(settings: Pick<AppSettings, 'dimensionUnit'>): DimensionUnit {
  return settings.dimensionUnit ?? 'pixels';
}

export function dragSelectionModeOf(settings: Pick<AppSettings, 'dragSelectionMode'>): DragSelectionMode {
  return settings.dragSelectionMode ?? 'pointer';
}

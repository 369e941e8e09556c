// The commands an editor's output actions call. Hosts may pass their own client
// (the history editor does); every view reaches the shell only through one.
import { invoke, saveDialog } from '../../shared/bridge';
import type { ApplicationDragOrigin, ApplicationDragOutcome } from '../../shared/types';
import { translateCurrent } from '../../shared/translateCurrent';
import { bytesToBase64 } from './base64';
import type { ProjectPayload, RasterFormat } from './editProject';

export type HistorySaved = { historySaved: boolean };

export type OutputClient = {
  copy(sessionId: string, pngBytes: Uint8Array, project: ProjectPayload | null): Promise<HistorySaved>;
  complete(sessionId: string, pngBytes: Uint8Array, project: ProjectPayload | null): Promise<void>;
  save(sessionId: string, bytes: Uint8Array, format: RasterFormat, destination: string, project: ProjectPayload | null): Promise<HistorySaved>;
  share(sessionId: string, pngBytes: Uint8Array): Promise<void>;
  /** Absent for a host that cannot archive again; a failed archive is then only reported. */
  retryHistory?(sessionId: string): Promise<void>;
  copyColorText(value: string): Promise<void>;
  defaultOutputName(format: RasterFormat | 'heic'): Promise<string>;
  /** The chosen path, or null when the person cancelled. */
  chooseSaveDestination(format: RasterFormat, defaultName: string): Promise<string | null>;
  finishSession(sessionId: string): Promise<void>;
  cancelSession(sessionId: string): Promise<void>;
  closeEditor(): Promise<void>;
  pin(sessionId: string, pngBytes: Uint8Array): Promise<void>;
  /** Absent where results cannot be dragged out as files. */
  drag?(sessionId: string, pngBytes: Uint8Array, origin: ApplicationDragOrigin, project: ProjectPayload | null): Promise<ApplicationDragOutcome>;
};

const none = async (promise: Promise<unknown>) => {
  await promise;
};

const historySaved = async (promise: Promise<unknown>): Promise<HistorySaved> => {
  const answer = (await promise) as Partial<HistorySaved> | null;
  // Only an explicit false means the archive failed; the delivery itself succeeded either way.
  return { historySaved: answer?.historySaved !== false };
};

export const SAVE_FILTERS = {
  png: { nameKey: 'dialog.pngImage', extensions: ['png'] },
  jpeg: { nameKey: 'dialog.jpegImage', extensions: ['jpg', 'jpeg'] },
} as const;

export const outputClient: OutputClient = {
  copy: (sessionId, pngBytes, project) => historySaved(invoke('copy_result', { sessionId, pngBytes: bytesToBase64(pngBytes), project })),
  complete: (sessionId, pngBytes, project) => none(invoke('complete_copied_session', { sessionId, pngBytes: bytesToBase64(pngBytes), project })),
  save: (sessionId, bytes, format, destination, project) => historySaved(invoke('save_result', { sessionId, bytes: bytesToBase64(bytes), format, destination, project })),
  share: (sessionId, pngBytes) => none(invoke('share_result', { sessionId, pngBytes: bytesToBase64(pngBytes) })),
  retryHistory: (sessionId) => none(invoke('retry_screenshot_history', { sessionId })),
  copyColorText: (value) => none(invoke('copy_pixel_color', { value })),
  defaultOutputName: (format) => invoke<string>('default_output_name', { format }),
  chooseSaveDestination: (format, defaultName) => {
    const filter = SAVE_FILTERS[format];
    return saveDialog({
      title: translateCurrent('dialog.saveScreenshot'),
      defaultPath: defaultName,
      filters: [{ name: translateCurrent(filter.nameKey), extensions: [...filter.extensions] }],
    });
  },
  finishSession: (sessionId) => none(invoke('finish_session', { sessionId })),
  cancelSession: (sessionId) => none(invoke('cancel_session', { sessionId })),
  closeEditor: () => none(invoke('close_capture_overlays')),
  pin: (sessionId, pngBytes) => none(invoke('pin_result', { sessionId, pngBytes: bytesToBase64(pngBytes) })),
  drag: (sessionId, pngBytes, origin, project) =>
    invoke<ApplicationDragOutcome>('drag_screenshot_result', { sessionId, pngBytes: bytesToBase64(pngBytes), origin, project }),
};

// HDR output goes through the native side: the page renders an SDR image and a
// gain mask, the shell turns them into the HDR file. Each check answers false
// where there is no shell, so a page outside it never offers HDR.
import { invoke, saveDialog } from '../../shared/bridge';
import { translateCurrent } from '../../shared/translateCurrent';
import { bytesToBase64 } from '../output/base64';
import type { ProjectPayload } from '../output/editProject';

export type HdrFormat = 'png' | 'jpeg' | 'heic';
export type HdrResult = { id: string; width: number; height: number; fallbackPath: string; fallbackUrl: string };

export type HdrPrepareInput = { sessionId: string; requestId: string; sdrBytes: Uint8Array; maskBytes: Uint8Array; project: ProjectPayload; format?: HdrFormat };

export type HdrClient = {
  isSupported(): Promise<boolean>;
  isCanvasSupported(): Promise<boolean>;
  prepare(input: HdrPrepareInput): Promise<HdrResult>;
  cancel(sessionId: string, requestId: string): Promise<void>;
  /** True when saved; false when the person cancelled the dialog. */
  save(input: { sessionId: string; resultId: string; format: HdrFormat; defaultName?: string; destination?: string }): Promise<boolean>;
};

const inShell = () => globalThis.__VELMORA_IPC__ !== undefined;

const check = async (command: string) => {
  if (!inShell()) return false;
  try {
    return (await invoke<unknown>(command)) === true;
  } catch {
    return false;
  }
};

export const hdrSaveFilter = (format: HdrFormat) => ({ name: format.toUpperCase(), extensions: format === 'jpeg' ? ['jpg', 'jpeg'] : [format] });

export const hdrClient: HdrClient = {
  isSupported: () => check('hdr_supported'),
  isCanvasSupported: () => check('hdr_canvas_supported'),
  async prepare({ sessionId, requestId, sdrBytes, maskBytes, project, format = 'heic' }) {
    const answer = await invoke<Omit<HdrResult, 'fallbackUrl'>>('prepare_hdr_image', {
      sessionId,
      requestId,
      sdrBytes: bytesToBase64(sdrBytes),
      maskBytes: bytesToBase64(maskBytes),
      project,
      format,
    });
    return { ...answer, fallbackUrl: `asset://localhost/${encodeURIComponent(answer.fallbackPath)}` };
  },
  cancel: async (sessionId, requestId) => {
    await invoke('cancel_hdr_image', { sessionId, requestId });
  },
  async save({ sessionId, resultId, format, defaultName, destination }) {
    const path =
      destination ??
      (await saveDialog({ title: translateCurrent('dialog.saveScreenshot'), defaultPath: defaultName ?? `Velmora.${format}`, filters: [hdrSaveFilter(format)] }));
    if (path === null) return false;
    await invoke('save_hdr_image', { sessionId, resultId, destination: path });
    return true;
  },
};

// Preparing the HDR file of an export. The native side does the slow encoding;
// an unchanged document reuses the last prepared result, and a newer request
// (or Escape, or closing) cancels the older one on both sides.
import type { AnnotationDocument } from '../model/types';
import type { WindowOptions } from '../render/draw';
import type { Background } from '../../settings/BackgroundSettingsControl/backgroundLayout';
import type { ProjectPayload } from '../output/editProject';
import type { OutputClient } from '../output/outputClient';
import { HdrSizeError, HDR_TOO_LARGE } from './hdrOutput';
import type { HdrClient, HdrFormat, HdrResult } from './hdrClient';

export const HDR_OUTPUT_FAILED = 'Could not prepare or deliver the image. Your edits are preserved. Retry; for an existing file, choose a new name.';

export class HdrError extends Error {
  override name = 'HdrError';
}

export type HdrKeyInput = { document: AnnotationDocument; sourceUrl: string; background: Background | null; windowBackground: WindowOptions | null; format: HdrFormat };

/** What a prepared result depends on; the selection does not change the pixels. */
export function hdrRequestKey(input: HdrKeyInput): string {
  const { selectedId: _selection, ...document } = input.document;
  return JSON.stringify({ document, sourceUrl: input.sourceUrl, background: input.background, windowBackground: input.windowBackground, format: input.format });
}

export type HdrInputs = { sdrBytes: Uint8Array; maskBytes: Uint8Array; project: ProjectPayload };

type Request = { key: string; requestId: string; cancelled: boolean; result: HdrResult | null };

export class HdrPreparer {
  #last: Request | null = null;
  #running: Request | null = null;

  constructor(
    private readonly client: HdrClient,
    private readonly sessionId: () => string,
    private readonly onPreparing: (preparing: boolean) => void = () => {},
    private readonly newId: () => string = () => crypto.randomUUID(),
  ) {}

  get preparing(): boolean {
    return this.#running !== null;
  }

  /** The prepared result, or null when the request was cancelled on the way. */
  async prepare(key: string, format: HdrFormat, build: () => Promise<HdrInputs>): Promise<HdrResult | null> {
    const last = this.#last;
    if (last && last.key === key && !last.cancelled && last.result) return last.result;
    this.cancel();
    const request: Request = { key, requestId: this.newId(), cancelled: false, result: null };
    this.#last = request;
    this.#running = request;
    this.onPreparing(true);
    const sessionId = this.sessionId();
    try {
      const inputs = await build();
      if (request.cancelled) return null;
      const result = await this.client.prepare({ sessionId, requestId: request.requestId, ...inputs, format });
      // cancel() already told the native side; the late answer is dropped.
      if (request.cancelled) return null;
      request.result = result;
      return result;
    } catch (error) {
      if (request.cancelled) return null;
      request.cancelled = true;
      this.#cancelNative(sessionId, request.requestId);
      throw new HdrError(error instanceof HdrSizeError ? HDR_TOO_LARGE : HDR_OUTPUT_FAILED);
    } finally {
      if (this.#running === request) {
        this.#running = null;
        this.onPreparing(false);
      }
    }
  }

  /** Cancels the running preparation, if any; its answer is then dropped. */
  cancel(): void {
    const running = this.#running;
    if (!running) return;
    running.cancelled = true;
    this.#running = null;
    this.onPreparing(false);
    this.#cancelNative(this.sessionId(), running.requestId);
  }

  #cancelNative(sessionId: string, requestId: string) {
    this.client.cancel(sessionId, requestId).catch(() => {});
  }
}

export type HdrExportInput = {
  preparer: HdrPreparer;
  hdr: HdrClient;
  output: OutputClient;
  sessionId: string;
  /** `heic`, or the raster format of a document with HDR content. */
  format: HdrFormat;
  key: string;
  build: () => Promise<HdrInputs>;
};

/** Prepares and saves; false when the preparation or the dialog was cancelled. */
export async function exportHdr(input: HdrExportInput): Promise<boolean> {
  let name = await input.output.defaultOutputName('png');
  if (input.format === 'heic') name = name.replace(/\.png$/, '.heic');
  const result = await input.preparer.prepare(input.key, input.format, input.build);
  if (!result) return false;
  try {
    return await input.hdr.save({ sessionId: input.sessionId, resultId: result.id, format: input.format, defaultName: name });
  } catch {
    throw new HdrError(HDR_OUTPUT_FAILED);
  }
}

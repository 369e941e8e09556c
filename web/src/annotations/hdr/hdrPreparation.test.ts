import { describe, expect, it } from 'vitest';
import { newDocument } from '../model/document';
import { image } from '../testing/fixtures';
import { HdrSizeError } from './hdrOutput';
import type { HdrClient } from './hdrClient';
import { HDR_OUTPUT_FAILED, HdrPreparer, hdrRequestKey } from './hdrPreparation';
import { HDR_TOO_LARGE } from './hdrOutput';

const inputs = { sdrBytes: Uint8Array.of(1), maskBytes: Uint8Array.of(0), project: { projectJson: '{}', sourceBytes: null } };

function fakeHdr() {
  const log: string[] = [];
  const pending: (() => void)[] = [];
  let hold = false;
  const client: HdrClient = {
    isSupported: async () => true,
    isCanvasSupported: async () => true,
    prepare: async ({ requestId }) => {
      log.push(`prepare ${requestId}`);
      if (hold) {
        hold = false;
        await new Promise<void>((r) => pending.push(r));
      }
      return { id: `result-${requestId}`, width: 1, height: 1, fallbackPath: '/f.png', fallbackUrl: 'asset://f' };
    },
    cancel: async (_s, requestId) => {
      log.push(`cancel ${requestId}`);
    },
    save: async () => true,
  };
  let n = 0;
  const preparer = new HdrPreparer(client, () => 'session', () => {}, () => `r${++n}`);
  return { client, preparer, log, holdNext: () => (hold = true), release: () => pending.splice(0).forEach((r) => r()) };
}

describe('HDR preparation', () => {
  it('reuses the result for an unchanged request and prepares again for a changed one', async () => {
    const { preparer, log } = fakeHdr();
    const a = await preparer.prepare('a', 'heic', async () => inputs);
    const again = await preparer.prepare('a', 'heic', async () => inputs);
    await preparer.prepare('b', 'heic', async () => inputs);
    expect(again).toBe(a);
    expect(log).toEqual(['prepare r1', 'prepare r2']);
  });

  it('drops the answer of a request cancelled while it ran, and cancels it natively', async () => {
    const { preparer, log, holdNext, release } = fakeHdr();
    holdNext();
    const running = preparer.prepare('a', 'heic', async () => inputs);
    await new Promise((r) => setTimeout(r, 0));
    preparer.cancel();
    release();
    expect(await running).toBeNull();
    expect(log).toEqual(['prepare r1', 'cancel r1']);
    // A cancelled result is never reused.
    await preparer.prepare('a', 'heic', async () => inputs);
    expect(log).toEqual(['prepare r1', 'cancel r1', 'prepare r2']);
  });

  it.each([
    ['the size error', new HdrSizeError(), HDR_TOO_LARGE],
    ['any other failure', new Error('mask'), HDR_OUTPUT_FAILED],
  ])('words %s and cancels the request', async (_name, error, message) => {
    const { preparer, log } = fakeHdr();
    await expect(
      preparer.prepare('a', 'heic', async () => {
        throw error;
      }),
    ).rejects.toThrow(message);
    expect(log).toEqual(['cancel r1']);
  });

  it('keys requests by pixels, not by the selection', () => {
    const doc = newDocument(image(10, 10));
    const key = (d: typeof doc) => hdrRequestKey({ document: d, sourceUrl: 'u', background: null, windowBackground: null, format: 'heic' });
    expect(key({ ...doc, selectedId: 'x' })).toBe(key(doc));
    expect(key({ ...doc, crop: { x: 0, y: 0, width: 0.5, height: 1 } })).not.toBe(key(doc));
  });
});

// Standard padded Base64 for image bytes on their way to a command. Engines
// with Uint8Array.prototype.toBase64 encode directly; elsewhere the bytes are
// encoded in slices whose length is a multiple of 3, so each slice's text joins
// the next without padding, into one ASCII buffer decoded once at the end (a
// string built per character would cost more than the rendering).
export const BASE64_SLICE_BYTES = 24_576;

const ALPHABET = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');
const PAD = 0x3d;

function encodeSlice(bytes: Uint8Array, out: Uint8Array, at: number): number {
  let o = at;
  const full = bytes.length - (bytes.length % 3);
  for (let i = 0; i < full; i += 3) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o++] = ALPHABET[n >>> 18]!;
    out[o++] = ALPHABET[(n >>> 12) & 63]!;
    out[o++] = ALPHABET[(n >>> 6) & 63]!;
    out[o++] = ALPHABET[n & 63]!;
  }
  const rest = bytes.length - full;
  if (rest > 0) {
    const n = (bytes[full]! << 16) | (rest === 2 ? bytes[full + 1]! << 8 : 0);
    out[o++] = ALPHABET[n >>> 18]!;
    out[o++] = ALPHABET[(n >>> 12) & 63]!;
    out[o++] = rest === 2 ? ALPHABET[(n >>> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  return o;
}

type WithToBase64 = Uint8Array & { toBase64?: () => string };

export function bytesToBase64(bytes: Uint8Array): string {
  const direct = (bytes as WithToBase64).toBase64;
  if (typeof direct === 'function') return direct.call(bytes);
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  let o = 0;
  for (let at = 0; at < bytes.length; at += BASE64_SLICE_BYTES) o = encodeSlice(bytes.subarray(at, at + BASE64_SLICE_BYTES), out, o);
  return new TextDecoder('ascii').decode(out);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

const DATA_URL = /^data:(image\/(?:png|jpeg|jpg));base64,([A-Za-z0-9+/]*={0,2})$/;

/** The MIME type and bytes of an image data URL of PNG or JPEG; null for anything else. */
export function imageDataUrlBytes(url: string): { mime: string; bytes: Uint8Array } | null {
  const match = DATA_URL.exec(url);
  if (!match) return null;
  try {
    return { mime: match[1]!, bytes: base64ToBytes(match[2]!) };
  } catch {
    return null;
  }
}

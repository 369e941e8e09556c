// Standard padded Base64 for image bytes on their way to a command. The engine
// has no direct encoder for byte arrays, and String.fromCharCode over a whole
// screenshot overflows the argument stack, so the bytes go in slices whose
// length is a multiple of 3: each slice's text then joins without padding.
export const BASE64_SLICE_BYTES = 24_576;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += BASE64_SLICE_BYTES) {
    parts.push(btoa(String.fromCharCode(...bytes.subarray(at, at + BASE64_SLICE_BYTES))));
  }
  return parts.join('');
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

// The engine tags the JPEGs a canvas encodes with an sRGB colour profile, and
// every decode of a tagged image builds a colour transform for it, which costs
// more than decoding the small picture itself: an edit that shows a dozen new
// filmstrip tiles spent most of its frame there. Untagged JPEG is read as sRGB,
// the canvas's own space, so dropping the profile changes no colour.

const DATA_PREFIX = 'data:image/jpeg;base64,';
const ICC_SIGNATURE = 'ICC_PROFILE\0';
const SOI = 0xd8;
const SOS = 0xda;
const APP2 = 0xe2;

/** `dataUrl` without its embedded colour profile; anything not read as a plain JPEG comes back as it was. */
export function untaggedJpeg(dataUrl: string): string {
  if (!dataUrl.startsWith(DATA_PREFIX)) return dataUrl;
  let bytes: string;
  try {
    bytes = atob(dataUrl.slice(DATA_PREFIX.length));
  } catch {
    return dataUrl;
  }
  if (bytes.charCodeAt(0) !== 0xff || bytes.charCodeAt(1) !== SOI) return dataUrl;
  const kept: string[] = [bytes.slice(0, 2)];
  let at = 2;
  let dropped = false;
  // Header segments run up to the start of the scan; the entropy-coded data
  // after it is copied untouched.
  for (;;) {
    if (at + 4 > bytes.length || bytes.charCodeAt(at) !== 0xff) return dataUrl;
    const marker = bytes.charCodeAt(at + 1);
    if (marker === SOS) break;
    const length = (bytes.charCodeAt(at + 2) << 8) | bytes.charCodeAt(at + 3);
    const end = at + 2 + length;
    if (length < 2 || end > bytes.length) return dataUrl;
    if (marker === APP2 && bytes.startsWith(ICC_SIGNATURE, at + 4)) dropped = true;
    else kept.push(bytes.slice(at, end));
    at = end;
  }
  if (!dropped) return dataUrl;
  kept.push(bytes.slice(at));
  return DATA_PREFIX + btoa(kept.join(''));
}

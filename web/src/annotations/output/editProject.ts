// The edit project written beside every output, so a screenshot can be opened
// again with its annotations, crop and background. The native side reads the
// same JSON (member order included), so it is built member by member here.
import type { AnnotationDocument, CapturedImageResult, ColorSpace } from '../model/types';
import { parseDocument } from '../model/document';
import { validContentEdges } from '../model/validate';
import type { WindowOptions } from '../render/draw';
import { isBackground, normalizedBackground, type Background } from '../../settings/BackgroundSettingsControl/backgroundLayout';
import { bytesToBase64, imageDataUrlBytes } from './base64';

export type RasterFormat = 'png' | 'jpeg';

export const PROJECT_INVALID = 'The screenshot edit project is invalid.';
export const PROJECT_SOURCE_UNAVAILABLE = 'The screenshot edit project source is unavailable.';

export class EditProjectError extends Error {
  override name = 'EditProjectError';
}

export type EditProjectInput = {
  document: AnnotationDocument;
  sourceUrl: string;
  /** The URL of the captured file; any other source was made in the editor. */
  capturedSourceUrl: string;
  format: RasterFormat;
  background: Background;
  windowBackground: WindowOptions;
};

/** A project as the commands take it; `sourceBytes` is Base64 or null. */
export type ProjectPayload = { projectJson: string; sourceBytes: string | null };

export function sourceFormat(sourceUrl: string, sourcePath: string): RasterFormat {
  const mime = /^data:([^;,]+)[;,]/.exec(sourceUrl)?.[1]?.toLowerCase();
  if (mime === 'image/png') return 'png';
  if (mime === 'image/jpeg' || mime === 'image/jpg') return 'jpeg';
  return /\.jpe?g$/i.test(sourcePath) ? 'jpeg' : 'png';
}

/** The background in the record's own member order: a frame only when there is one. */
export function backgroundJson(background: Background) {
  const b = normalizedBackground(background);
  return {
    ...(b.windowFrame && b.windowFrame !== 'none' ? { windowFrame: b.windowFrame } : {}),
    kind: b.kind,
    color: b.color,
    secondaryColor: b.secondaryColor,
    angleDegrees: b.angleDegrees,
    padding: b.padding,
    cornerRadius: b.cornerRadius,
    shadow: b.shadow,
  };
}

export function editProjectJson(input: EditProjectInput): string {
  const { document: doc } = input;
  const image = doc.image;
  const edges = validContentEdges(image.contentEdges);
  return JSON.stringify({
    schemaVersion: 2,
    source: {
      format: sourceFormat(input.sourceUrl, image.sourcePath),
      kind: image.target.kind,
      widthPixels: image.widthPixels,
      heightPixels: image.heightPixels,
      colorSpace: image.colorSpace ?? 'srgb',
      ...(edges.length > 0 ? { contentEdges: edges } : {}),
    },
    document: { version: 3, crop: doc.crop, annotations: doc.annotations, selectedId: null },
    export: {
      format: input.format,
      background: backgroundJson(input.background),
      windowBackground: { removeBackground: input.windowBackground.removeBackground, keepShadow: input.windowBackground.keepShadow },
    },
  });
}

/** The bytes of a source the editor made (a crop or rotation); null for the captured file. */
export function projectSourceBytes(sourceUrl: string, capturedSourceUrl: string): Uint8Array | null {
  if (sourceUrl === capturedSourceUrl) return null;
  const decoded = imageDataUrlBytes(sourceUrl);
  if (!decoded) throw new EditProjectError(PROJECT_SOURCE_UNAVAILABLE);
  return decoded.bytes;
}

export function editProjectPayload(input: EditProjectInput): ProjectPayload {
  const bytes = projectSourceBytes(input.sourceUrl, input.capturedSourceUrl);
  return { projectJson: editProjectJson(input), sourceBytes: bytes && bytesToBase64(bytes) };
}

export type OpenedProject = { document: AnnotationDocument; format: RasterFormat; background: Background; windowBackground: WindowOptions };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isFormat = (v: unknown): v is RasterFormat => v === 'png' || v === 'jpeg';

/** Reads a stored project against the image it belongs to; refuses one made for another image. */
export function readEditProject(value: unknown, image: CapturedImageResult): OpenedProject {
  const fail = (): never => {
    throw new EditProjectError(PROJECT_INVALID);
  };
  if (!isObject(value) || value.schemaVersion !== 2) fail();
  const { source, document: doc, export: out } = value as Record<string, unknown>;
  if (!isObject(source) || !isObject(doc) || !isObject(out)) return fail();
  const colorSpace: ColorSpace = image.colorSpace ?? 'srgb';
  if (
    !isFormat(source.format) ||
    source.kind !== image.target.kind ||
    source.widthPixels !== image.widthPixels ||
    source.heightPixels !== image.heightPixels ||
    (source.colorSpace ?? 'srgb') !== colorSpace ||
    (source.contentEdges !== undefined && validContentEdges(source.contentEdges).length === 0 && !(Array.isArray(source.contentEdges) && source.contentEdges.length === 0))
  ) {
    fail();
  }
  const windowBackground = out.windowBackground;
  if (!isFormat(out.format) || !isBackground(out.background) || !isObject(windowBackground) || typeof windowBackground.removeBackground !== 'boolean' || typeof windowBackground.keepShadow !== 'boolean') {
    return fail();
  }
  const edges = validContentEdges(source.contentEdges);
  const { contentEdges: _dropped, ...rest } = image;
  const projectImage: CapturedImageResult = edges.length > 0 ? { ...rest, contentEdges: edges } : rest;
  let document: AnnotationDocument;
  try {
    document = parseDocument({ ...doc, image: projectImage, selectedId: null });
  } catch {
    return fail();
  }
  return {
    document,
    format: out.format,
    background: normalizedBackground(out.background),
    windowBackground: { removeBackground: windowBackground.removeBackground, keepShadow: windowBackground.keepShadow },
  };
}

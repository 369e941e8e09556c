// The view's own check of a project before it accepts an edit. The native side
// checks again on save; this one keeps an edit that it would refuse out of the
// undo history, so the user never sees an edit that cannot be saved.
import { croppedSide } from './croppedSize';
import { outputDuration } from './timeMapping';

type Obj = Record<string, unknown>;

const EDGE = 1 + 2 ** -52;
const RATES = [0.5, 1, 1.5, 2, 3];
const ROLES = ['system', 'microphone', 'mixed'];
const NARRATION_STRENGTHS = [0.25, 0.5, 0.75, 1];
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const HEX_COLOR = /^#(?:[0-9a-f]{6}|[0-9a-f]{8})$/i;
const PRESETS = ['original', 'landscape16x9', 'portrait9x16', 'square', 'portrait4x5', 'custom'];

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const isInt = (v: unknown): v is number => Number.isInteger(v);
const isPosInt = (v: unknown): v is number => isInt(v) && v > 0;
const isNonNegInt = (v: unknown): v is number => isInt(v) && v >= 0;
const isFiniteNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const inRange = (v: unknown, lo: number, hi: number): boolean => isFiniteNum(v) && v >= lo && v <= hi;
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
const optBool = (v: unknown) => v === undefined || isBool(v);
const isHex = (v: unknown) => typeof v === 'string' && HEX_COLOR.test(v);
const oneOf = (v: unknown, list: readonly unknown[]) => list.includes(v);
const distinct = (values: readonly unknown[]) => new Set(values).size === values.length;

function isPoint(v: unknown): boolean {
  return isObj(v) && inRange(v.x, 0, 1) && inRange(v.y, 0, 1);
}

export function isValidRect(v: unknown): boolean {
  return (
    isObj(v) &&
    isPoint(v) &&
    isFiniteNum(v.width) &&
    isFiniteNum(v.height) &&
    v.width >= 0.02 &&
    v.height >= 0.02 &&
    (v.x as number) + v.width <= EDGE &&
    (v.y as number) + v.height <= EDGE
  );
}

function hasDotDot(path: string): boolean {
  return path.split('/').includes('..');
}

function folderOf(path: string): string {
  return path.slice(0, path.lastIndexOf('/'));
}

function sourceValid(source: unknown): source is Obj {
  if (!isObj(source)) return false;
  const { sessionId, path, durationMs, widthPixels, heightPixels, audioTracks, camera } = source;
  if (typeof sessionId !== 'string' || !UUID.test(sessionId)) return false;
  if (typeof path !== 'string' || !path.startsWith('/') || !path.toLowerCase().endsWith('.mp4') || hasDotDot(path)) return false;
  if (!isPosInt(durationMs) || !isPosInt(widthPixels) || !isPosInt(heightPixels)) return false;
  if (!Array.isArray(audioTracks)) return false;
  const tracks = audioTracks as unknown[];
  if (!tracks.every((t) => isObj(t) && isNonNegInt(t.sourceTrackIndex) && oneOf(t.role, ROLES))) return false;
  const roles = tracks.map((t) => (t as Obj).role);
  if (!distinct(tracks.map((t) => (t as Obj).sourceTrackIndex)) || !distinct(roles)) return false;
  if (roles.includes('mixed') && roles.length > 1) return false;
  if (camera !== undefined && camera !== null) {
    if (!isObj(camera) || typeof camera.path !== 'string') return false;
    const cameraPath = camera.path;
    if (!cameraPath.startsWith('/') || hasDotDot(cameraPath) || !cameraPath.endsWith('/camera.mp4')) return false;
    if (folderOf(cameraPath) !== folderOf(path)) return false;
    if (!isPosInt(camera.durationMs) || Math.abs(camera.durationMs - durationMs) > 1500) return false;
    if (!isPosInt(camera.widthPixels) || !isPosInt(camera.heightPixels)) return false;
  }
  return true;
}

function cameraLayerValid(layer: unknown, sourceDurationMs: number): boolean {
  if (!isObj(layer)) return false;
  if (!isBool(layer.visible) || !oneOf(layer.shape, ['rounded', 'circle', 'rectangle']) || !isValidRect(layer.rect)) return false;
  if (!optBool(layer.mirrored) || !optBool(layer.borderVisible)) return false;
  const positions = layer.recordedPositions;
  if (positions === undefined) return true;
  if (!Array.isArray(positions) || positions.length < 1 || positions.length > 8192) return false;
  let previous = -1;
  for (const [i, p] of (positions as unknown[]).entries()) {
    if (!isObj(p) || !isNonNegInt(p.sourceTimeMs) || !isValidRect(p.rect)) return false;
    if ((i === 0 && p.sourceTimeMs !== 0) || p.sourceTimeMs <= previous || p.sourceTimeMs > sourceDurationMs) return false;
    previous = p.sourceTimeMs;
  }
  return true;
}

function clipsValid(clips: unknown, source: Obj): boolean {
  if (!Array.isArray(clips) || clips.length === 0) return false;
  const sourceRoles = (source.audioTracks as Obj[]).map((t) => t.role);
  let previousEnd = 0;
  const ids: unknown[] = [];
  for (const clip of clips as unknown[]) {
    if (!isObj(clip) || typeof clip.id !== 'string' || clip.id === '') return false;
    const { sourceStartMs: start, sourceEndMs: end } = clip;
    if (!isNonNegInt(start) || !isInt(end) || end > (source.durationMs as number) || end - start < 100) return false;
    if (start < previousEnd) return false;
    if (!oneOf(clip.rate, RATES) || !inRange(clip.volume, 0, 2)) return false;
    if (!Array.isArray(clip.mutedRoles) || !distinct(clip.mutedRoles) || !clip.mutedRoles.every((r) => sourceRoles.includes(r))) return false;
    previousEnd = end;
    ids.push(clip.id);
  }
  return distinct(ids);
}

function canvasValid(canvas: unknown, croppedWidth: number, croppedHeight: number): boolean {
  if (!isObj(canvas)) return false;
  const { preset, widthPixels: w, heightPixels: h, background: bg } = canvas;
  const evenSize = (v: unknown) => isInt(v) && v % 2 === 0 && v >= 2 && v <= 7680;
  if (!oneOf(preset, PRESETS) || !evenSize(w) || !evenSize(h)) return false;
  if (!oneOf(canvas.contentMode, ['fit', 'fill', 'manual']) || !inRange(canvas.manualScale, 0.25, 4)) return false;
  if (!inRange(canvas.offsetX, -1, 1) || !inRange(canvas.offsetY, -1, 1) || !inRange(canvas.padding, 0, 0.4)) return false;
  if (!inRange(canvas.cornerRadius, 0, 0.2) || !isBool(canvas.shadow)) return false;
  if (!oneOf(canvas.safeArea, ['none', 'verticalVideo', 'squareSocial'])) return false;
  if (!isObj(bg) || !oneOf(bg.kind, ['solid', 'gradient', 'blur']) || !inRange(bg.angleDegrees, 0, 360)) return false;
  if (!isHex(bg.color) || !isHex(bg.secondaryColor)) return false;
  if (canvas.contentFrame !== undefined && canvas.contentFrame !== null && !isValidRect(canvas.contentFrame)) return false;
  return preset !== 'original' || (w === croppedWidth && h === croppedHeight);
}

function versionsValid(project: Obj, source: Obj): boolean {
  const { outputVersions: versions, activeOutputId } = project;
  if (versions === undefined && activeOutputId === undefined) return true;
  if (!Array.isArray(versions) || versions.length < 1 || versions.length > 8) return false;
  const crop = project.crop as Obj;
  const croppedWidth = croppedSide(source.widthPixels as number, crop.width as number);
  const croppedHeight = croppedSide(source.heightPixels as number, crop.height as number);
  const list = versions as unknown[];
  for (const v of list) {
    if (!isObj(v) || typeof v.id !== 'string' || v.id.length < 1 || v.id.length > 128) return false;
    if (typeof v.name !== 'string' || v.name.length < 1 || v.name.length > 60 || v.name.trim() === '') return false;
    if (!oneOf(v.cameraAnchor, ['content', 'canvas']) || !oneOf(v.shortcutAnchor, ['content', 'canvas'])) return false;
    if (v.camera !== undefined && v.camera !== null) {
      if (!source.camera || !cameraLayerValid(v.camera, source.durationMs as number)) return false;
    }
    if (!optBool(v.cameraAvoidsPointer)) return false;
    if (v.captionStyle !== undefined && v.captionStyle !== null) {
      const style = v.captionStyle;
      if (!isObj(style) || !isValidRect(style.rect) || !inRange(style.fontScale, 0.02, 0.2)) return false;
    }
    if (!canvasValid(v.canvas, croppedWidth, croppedHeight)) return false;
  }
  return typeof activeOutputId === 'string' && distinct(list.map((v) => (v as Obj).id)) && list.some((v) => (v as Obj).id === activeOutputId);
}

const textLength = (text: string) => Array.from(text).length;
const strokeOk = (v: unknown) => inRange(v, 0.002, 0.05);

const EFFECT_RULES: Record<string, (e: Obj, source: Obj) => boolean> = {
  zoom: (e) => optBool(e.followCursor) && isPoint(e.center) && inRange(e.scale, 1.25, 4),
  redaction: (e) =>
    isValidRect(e.rect) && oneOf(e.mode, ['mosaic', 'blur', 'solid']) && inRange(e.strength, 1, 100) && isHex(e.color) && e.tracking === null,
  text: (e) =>
    isValidRect(e.rect) &&
    optBool(e.visible) &&
    (e.anchor === undefined || oneOf(e.anchor, ['content', 'canvas'])) &&
    typeof e.text === 'string' &&
    e.text.trim() !== '' &&
    textLength(e.text) <= 200 &&
    isHex(e.color) &&
    isHex(e.backgroundColor) &&
    inRange(e.fontScale, 0.02, 0.2),
  arrow: (e) =>
    isPoint(e.start) &&
    isPoint(e.end) &&
    Math.hypot((e.start as Obj).x as number - ((e.end as Obj).x as number), ((e.start as Obj).y as number) - ((e.end as Obj).y as number)) >= 0.01 &&
    isHex(e.color) &&
    strokeOk(e.strokeWidth),
  rectangle: (e) => isValidRect(e.rect) && isHex(e.color) && isHex(e.fillColor) && strokeOk(e.strokeWidth),
  ellipse: (e) => isValidRect(e.rect) && isHex(e.color) && isHex(e.fillColor) && strokeOk(e.strokeWidth),
  highlight: (e) => isValidRect(e.rect) && isHex(e.color) && inRange(e.opacity, 0.05, 1),
  number: (e) => isPoint(e.center) && isInt(e.value) && e.value >= 1 && e.value <= 999 && isHex(e.color),
  freeze: (e, source) => isNonNegInt(e.sourceTimeMs) && e.sourceTimeMs < (source.durationMs as number),
  interaction: (e) =>
    typeof e.sourcePath === 'string' &&
    e.sourcePath.endsWith('/interaction-events.jsonl') &&
    [e.visible, e.cursorVisible, e.cursorShadow, e.clickVisible, e.dwellVisible, e.shortcutVisible].every(isBool) &&
    inRange(e.cursorSize, 0.5, 3) &&
    isHex(e.cursorColor) &&
    isHex(e.clickColor) &&
    oneOf(e.clickStyle, ['ring', 'pulse', 'dot']) &&
    oneOf(e.dwellStyle, ['halo', 'spotlight']) &&
    isInt(e.dwellThresholdMs) &&
    e.dwellThresholdMs >= 400 &&
    e.dwellThresholdMs <= 3000 &&
    oneOf(e.shortcutStyle, ['dark', 'light', 'minimal']),
};

function effectsValid(effects: unknown, source: Obj, durationMs: number): boolean {
  if (!Array.isArray(effects)) return false;
  const list = effects as unknown[];
  let following = 0;
  let followingMs = 0;
  let hasInteraction = false;
  for (const e of list) {
    if (!isObj(e) || typeof e.id !== 'string' || e.id.length < 1 || e.id.length > 128) return false;
    if (!isNonNegInt(e.startMs) || !isInt(e.endMs) || e.endMs > durationMs || e.endMs - e.startMs < 100) return false;
    const rule = typeof e.kind === 'string' ? EFFECT_RULES[e.kind] : undefined;
    if (!rule || !rule(e, source)) return false;
    if (e.kind === 'interaction') hasInteraction = true;
    if (e.kind === 'zoom' && e.followCursor === true) {
      following++;
      followingMs += e.endMs - e.startMs;
    }
  }
  if (!distinct(list.map((e) => (e as Obj).id))) return false;
  return following <= 128 && followingMs <= 7_200_000 && (following === 0 || hasInteraction);
}

/** True when the view may accept the project as the result of an edit. */
export function isProjectValid(value: unknown): boolean {
  if (!isObj(value) || value.schemaVersion !== 2 || !isNonNegInt(value.revision)) return false;
  const source = value.source;
  if (!sourceValid(source)) return false;
  const narration = value.narrationAudio;
  if (narration !== undefined && narration !== null) {
    if (!isObj(narration) || Object.keys(narration).join() !== 'strength' || !oneOf(narration.strength, NARRATION_STRENGTHS)) return false;
    if (!(source.audioTracks as Obj[]).some((t) => t.role === 'microphone')) return false;
  }
  const hasCameraSource = source.camera !== undefined && source.camera !== null;
  const hasCameraLayer = value.camera !== undefined && value.camera !== null;
  if (hasCameraSource !== hasCameraLayer) return false;
  if (hasCameraLayer && !cameraLayerValid(value.camera, source.durationMs as number)) return false;
  if (!clipsValid(value.clips, source)) return false;
  const crop = value.crop;
  if (!isObj(crop) || ![crop.x, crop.y, crop.width, crop.height].every(isFiniteNum)) return false;
  const [x, y, w, h] = [crop.x, crop.y, crop.width, crop.height] as number[];
  if ((x as number) < 0 || (y as number) < 0 || (w as number) < 0.02 || (h as number) < 0.02) return false;
  if ((x as number) + (w as number) > EDGE || (y as number) + (h as number) > EDGE) return false;
  if (!versionsValid(value, source)) return false;
  const durationMs = outputDuration(value as { clips: never[] });
  if (!effectsValid(value.overlays, source, durationMs)) return false;
  const cover = value.coverFrameMs;
  return cover === undefined || cover === null || (isInt(cover) && cover >= 0 && cover < durationMs);
}

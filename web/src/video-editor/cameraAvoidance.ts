// Moves an avoiding camera out of the way of pointer activity: when clicks or
// the cursor come near the camera, it jumps to the corner the next moments of
// activity touch least. The moves become the camera's recorded positions, so
// the preview and the export play them alike.
import { versionsOf, type OutputVersion } from './outputVersions';
import { applyZoom, centredZoom, effectsAt, type ZoomEffect } from './previewEffects';
import { previewLayout } from './previewLayout';
import { eventsOnOutput, outputSpans } from './timeMapping';
import type { NormalizedPoint, NormalizedRect, VideoCameraPosition, VideoEditProject, VideoInteractionEvent } from './types';

const MAX_EVENTS = 1_000_000;
const CURSOR_THINNING_MS = 250;
const GROWTH = 0.045;
const REST_MS = 1500;
const LOOKAHEAD_POINTS = 24;
const MAX_POSITIONS = 8192;
const LEAD_MS = 200;

type ActivityPoint = { outputMs: number; sourceMs: number; point: NormalizedPoint; clipStartMs: number; rate: number };

const grown = (r: NormalizedRect): NormalizedRect => ({ x: r.x - GROWTH, y: r.y - GROWTH, width: r.width + 2 * GROWTH, height: r.height + 2 * GROWTH });
const holds = (r: NormalizedRect, p: NormalizedPoint) => p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;

/** The four corner places of a camera of this size that fit inside the frame. */
export function cornerPlaces(width: number, height: number): NormalizedRect[] {
  const right = Math.max(0, 0.975 - width);
  const bottom = Math.max(0, 0.74 - height);
  return [
    { x: 0.025, y: 0.025 },
    { x: right, y: 0.025 },
    { x: 0.025, y: bottom },
    { x: right, y: bottom },
  ]
    .map((p) => ({ ...p, width, height }))
    .filter((r) => r.x + r.width <= 1 && r.y + r.height <= 1);
}

function activityPoints(project: VideoEditProject, version: OutputVersion, events: readonly VideoInteractionEvent[]): ActivityPoint[] {
  const spans = outputSpans(project.clips);
  const timed = eventsOnOutput(spans, events);
  const merged = [...timed.cursor, ...timed.click].sort((a, b) => a.outputMs - b.outputMs);
  const layout = previewLayout({ ...project, activeOutputId: version.id });
  const { crop } = project;
  const points: ActivityPoint[] = [];
  let lastKeptMs = -Infinity;
  for (const event of merged) {
    if (event.kind === 'cursor' && event.outputMs - lastKeptMs < CURSOR_THINNING_MS) continue;
    if (typeof event.x !== 'number' || typeof event.y !== 'number') continue;
    lastKeptMs = event.outputMs;
    const y = event.coordinateSpace === 'captureTopLeft' ? event.y : 1 - event.y;
    const inCrop = { x: (event.x - crop.x) / crop.width, y: (y - crop.y) / crop.height };
    if (inCrop.x < 0 || inCrop.x > 1 || inCrop.y < 0 || inCrop.y > 1) continue;
    // A following zoom counts as a zoom about its centre here: the camera need not chase the pan.
    const zoom = effectsAt(project.overlays, event.outputMs).filter((e) => e.kind === 'zoom').at(-1) as ZoomEffect | undefined;
    const shown = zoom ? applyZoom(centredZoom(zoom, event.outputMs), inCrop) : inCrop;
    if (shown.x < -0.1 || shown.x > 1.1 || shown.y < -0.1 || shown.y > 1.1) continue;
    const point =
      version.cameraAnchor === 'canvas'
        ? {
            x: (shown.x * layout.content.width + layout.content.x) / layout.canvasWidth,
            y: (shown.y * layout.content.height + layout.content.y) / layout.canvasHeight,
          }
        : shown;
    const span = spans.find((s) => event.outputMs >= s.outputStartMs && event.outputMs < s.outputEndMs);
    points.push({ outputMs: event.outputMs, sourceMs: event.timestampMs, point, clipStartMs: span?.sourceStartMs ?? 0, rate: span?.rate ?? 1 });
  }
  return points;
}

function plannedPositions(start: NormalizedRect, points: readonly ActivityPoint[]): VideoCameraPosition[] {
  const positions: VideoCameraPosition[] = [{ sourceTimeMs: 0, rect: { ...start } }];
  const places = cornerPlaces(start.width, start.height);
  let lastMoveMs = -Infinity;
  for (const [i, activity] of points.entries()) {
    if (positions.length >= MAX_POSITIONS) break;
    const current = (positions.at(-1) as VideoCameraPosition).rect;
    if (!holds(grown(current), activity.point) || activity.outputMs - lastMoveMs < REST_MS) continue;
    const upcoming = points.slice(i + 1, i + 1 + LOOKAHEAD_POINTS).filter((p) => p.outputMs - activity.outputMs <= REST_MS);
    let best: { rect: NormalizedRect; touched: number; distance: number } | null = null;
    for (const place of places) {
      if (holds(grown(place), activity.point)) continue;
      const touched = upcoming.filter((p) => holds(grown(place), p.point)).length;
      const distance = Math.hypot(activity.point.x - place.x, activity.point.y - place.y);
      if (!best || touched < best.touched || (touched === best.touched && distance > best.distance)) best = { rect: place, touched, distance };
    }
    if (!best) continue;
    lastMoveMs = activity.outputMs;
    const dated = Math.max(activity.clipStartMs, activity.sourceMs - Math.round(LEAD_MS * activity.rate));
    const last = positions.at(-1) as VideoCameraPosition;
    if (dated <= last.sourceTimeMs) last.rect = { ...best.rect };
    else positions.push({ sourceTimeMs: dated, rect: { ...best.rect } });
  }
  return positions;
}

/** The project with the recorded positions of every avoiding camera brought up to date; the same object when nothing changed. */
export function avoidPointer(project: VideoEditProject, events: readonly VideoInteractionEvent[]): VideoEditProject {
  const versions = versionsOf(project);
  if (events.length > MAX_EVENTS || !versions.some((v) => v.cameraAvoidsPointer === true)) return project;
  let changed = false;
  const next = versions.map((version) => {
    const camera = version.camera;
    if (version.cameraAvoidsPointer !== true || !camera || version.canvas.contentFrame) return version;
    const start = camera.rect;
    const positions = plannedPositions(start, activityPoints(project, version, events));
    if (JSON.stringify(positions) === JSON.stringify(camera.recordedPositions)) return version;
    changed = true;
    return { ...version, camera: { ...camera, recordedPositions: positions } };
  });
  return changed ? { ...project, outputVersions: next } : project;
}

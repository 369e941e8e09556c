// The picture above the timeline: the active version's canvas with the source
// frame under the playhead, cropped and zoomed as the export renders it. It
// tells the editor when the media is ready, which lets the filmstrip start
// decoding without competing with the first frame.
import { useEffect, useRef, useState, type CSSProperties, type PointerEvent, type RefObject } from 'react';
import { cameraCornerRadius, cameraRectAt, dragCamera, placedLayer, resizeCamera } from './cameraPlacement';
import { activeVersion, cameraInEffect } from './outputVersions';
import { useI18n } from '../i18n';
import { cameraTime, followTransform, type FollowPlan } from './followPlan';
import { centredZoom, effectsAt, frameZoom, IDENTITY, styledText, type ZoomTransform } from './previewEffects';
import { EffectsStage } from './EffectsStage';
import { usePosterFrame } from './usePosterFrame';
import { PointerLayer } from './PointerLayer';
import { pointerLayerAt } from './pointerLayer';
import { cropPlacement, previewLayout, safeAreaInsets, type PreviewBackground } from './previewLayout';
import { croppedSize } from './croppedSize';
import { outputToSource, type OutputInteractionEvents, type OutputSpan } from './timeMapping';
import type { NormalizedRect, VideoCameraLayer, VideoEditEffect, VideoEditProject } from './types';
import { MAX_FRAME_MS, type MediaStatus } from './usePreviewPlayback';

const SEEK_TOLERANCE_S = 0.015;
const DRAWN_KINDS: ReadonlySet<string> = new Set(['highlight', 'rectangle', 'ellipse', 'arrow', 'text', 'number']);
const CAMERA_DRIFT_S = 0.08;

export type EditorPreviewProps = {
  project: VideoEditProject;
  mediaUrl: string;
  /** The session's camera recording, when it has one. */
  cameraUrl: string | null;
  spans: readonly OutputSpan[];
  playheadMs: number;
  followPlan: FollowPlan;
  /** The recorded pointer and keys on the output timeline, for the interaction layer. */
  events?: OutputInteractionEvents | null;
  video: RefObject<HTMLVideoElement | null>;
  playing: boolean;
  status: MediaStatus;
  onReady(): void;
  onMediaError(): void;
  onToggle(): void;
  onRetry(): void;
  /** A camera placed by dragging; absent while edits are not allowed. */
  onCameraChange?: (layer: VideoCameraLayer) => void;
};

type CameraDrag = { mode: 'move' | 'resize'; startX: number; startY: number; width: number; height: number; rect: NormalizedRect };

const percent = (value: number) => `${value * 100}%`;
const box = (rect: NormalizedRect): CSSProperties => ({ left: percent(rect.x), top: percent(rect.y), width: percent(rect.width), height: percent(rect.height) });

function backgroundStyle(background: PreviewBackground): CSSProperties {
  if (background.kind === 'gradient') return { background: `linear-gradient(${background.angleDegrees}deg, ${background.color}, ${background.secondaryColor})` };
  return { background: background.color };
}

/** The zoom at t: a following zoom reads the plan, any other scales about its centre. */
export function previewZoom(effects: readonly VideoEditEffect[], plan: FollowPlan, timeMs: number): ZoomTransform {
  const framed = frameZoom(effects, timeMs, cameraTime(plan, timeMs));
  if (!framed.zoom) return IDENTITY;
  return framed.follow ? followTransform(plan, framed.zoom, framed.evaluationMs) : centredZoom(framed.zoom, timeMs);
}

/** Source pixels as container-height units of the content box. */
const sourcePx = (pixels: number, contentHeight: number) => `${(pixels / contentHeight) * 100}cqh`;

function redactionStyle(effect: VideoEditEffect, contentHeight: number): CSSProperties {
  const strength = Number(effect.strength) || 1;
  const style: CSSProperties = { position: 'absolute', ...box(effect.rect as NormalizedRect) };
  if (effect.mode === 'solid') return { ...style, background: String(effect.color) };
  if (effect.mode === 'blur') {
    const blur = `blur(${sourcePx(Math.max(1, strength), contentHeight)})`;
    return { ...style, backdropFilter: blur, WebkitBackdropFilter: blur, background: 'rgba(255, 255, 255, 0.08)' };
  }
  const blur = `blur(${sourcePx(Math.max(1, strength / 12), contentHeight)})`;
  const cell = sourcePx(strength, contentHeight);
  return {
    ...style,
    backdropFilter: blur,
    WebkitBackdropFilter: blur,
    backgroundImage: 'conic-gradient(rgba(0, 0, 0, 0.28) 25%, rgba(255, 255, 255, 0.14) 0 50%, rgba(0, 0, 0, 0.28) 0 75%, rgba(255, 255, 255, 0.14) 0)',
    backgroundSize: `${cell} ${cell}`,
  };
}

/**
 * Whether a preview paused at the output's end already shows its last frame:
 * playback stops a frame short of the source end, and seeking on to it there
 * only takes the engine past the picture. WebKitGTK's pipeline, sought while
 * it is still pausing, then never reports enough data again and the next
 * "Play preview" does not start.
 */
function heldOnLastFrame(spans: readonly OutputSpan[], playheadMs: number, currentS: number, targetS: number): boolean {
  const last = spans[spans.length - 1];
  return !!last && playheadMs >= last.outputEndMs && currentS <= targetS && targetS - currentS <= MAX_FRAME_MS / 1000;
}

/** A paused, muted copy of the source held at the freeze's source time, over the video. */
function FreezeFrame({ src, sourceTimeMs, crop }: { src: string; sourceTimeMs: number; crop: NormalizedRect }) {
  const element = useRef<HTMLVideoElement | null>(null);
  const seek = () => {
    const video = element.current;
    if (video && video.readyState >= 1 && Math.abs(video.currentTime - sourceTimeMs / 1000) > SEEK_TOLERANCE_S) video.currentTime = sourceTimeMs / 1000;
  };
  useEffect(seek, [sourceTimeMs]);
  return (
    <video
      ref={element}
      className="video-editor__freeze"
      data-testid="preview-freeze"
      src={src}
      muted
      playsInline
      preload="auto"
      crossOrigin="anonymous"
      style={box(cropPlacement(crop))}
      onLoadedMetadata={seek}
    />
  );
}

/** The camera and the blurred backdrop follow the main picture; small drift is left alone so they do not stutter. */
function followMain(main: HTMLVideoElement, copies: ReadonlyArray<HTMLVideoElement | null>, playing: boolean): void {
  for (const copy of copies) {
    if (!copy || copy.readyState < 1) continue;
    if (Math.abs(copy.currentTime - main.currentTime) > CAMERA_DRIFT_S) copy.currentTime = main.currentTime;
    copy.playbackRate = main.playbackRate;
    if (playing && copy.paused) void copy.play().catch(() => {});
    if (!playing && !copy.paused) copy.pause();
  }
}

export function EditorPreview(props: EditorPreviewProps) {
  const { project, mediaUrl, cameraUrl, spans, playheadMs, followPlan, events, video, playing, status, onReady, onMediaError, onToggle, onRetry, onCameraChange } = props;
  const { t } = useI18n();

  const cameraVideo = useRef<HTMLVideoElement | null>(null);
  const backdropVideo = useRef<HTMLVideoElement | null>(null);
  const copies = () => [cameraVideo.current, backdropVideo.current];

  // The paused picture follows the playhead. After an edit its seek waits until
  // the frame showing the edit is out: the engine works a seek off in a task
  // before its next frame, which held the timeline's answer back. A playhead
  // moved without an edit (a click, a drag, the keys) is followed at once.
  const seekSpans = useRef(spans);
  // Counts the media loads: new media (the prepared narration, or the
  // original again) opens on its first frame and is sought to the playhead.
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    const element = video.current;
    const position = outputToSource(spans, playheadMs);
    const edited = seekSpans.current !== spans;
    seekSpans.current = spans;
    if (playing || !element || !position || element.readyState < 1) return;
    const target = position.sourceMs / 1000;
    if (Math.abs(element.currentTime - target) <= SEEK_TOLERANCE_S) return;
    if (heldOnLastFrame(spans, playheadMs, element.currentTime, target)) return;
    const seek = () => {
      element.currentTime = target;
      followMain(element, copies(), false);
    };
    if (!edited || typeof requestAnimationFrame !== 'function') {
      seek();
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(seek, 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [spans, playheadMs, playing, status, video, loads]);

  const sourcePosition = outputToSource(spans, playheadMs);
  const sourceMs = sourcePosition?.sourceMs ?? 0;
  const poster = usePosterFrame({ video, mediaUrl, playing, playheadMs, sourceMs: sourcePosition?.sourceMs ?? null });
  useEffect(() => {
    const main = video.current;
    if (main) followMain(main, copies(), playing);
  }, [playheadMs, playing, video]);

  const cameraLayer = cameraInEffect(project);
  const drag = useRef<CameraDrag | null>(null);
  const [dragRect, setDragRect] = useState<NormalizedRect | null>(null);
  const endDrag = () => {
    drag.current = null;
    setDragRect(null);
  };
  // Escape during a drag puts the camera back where it was.
  useEffect(() => {
    if (!dragRect) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      endDrag();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [dragRect !== null]);

  const onCameraPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const parent = event.currentTarget.parentElement?.getBoundingClientRect();
    if (!onCameraChange || !cameraLayer || !parent || parent.width === 0 || parent.height === 0) return;
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const mode = (event.target as HTMLElement).dataset.cameraResize !== undefined ? 'resize' : 'move';
    const rect = cameraRectAt(cameraLayer, sourceMs);
    drag.current = { mode, startX: event.clientX, startY: event.clientY, width: parent.width, height: parent.height, rect };
    setDragRect(rect);
  };
  const onCameraPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = (event.clientX - d.startX) / d.width;
    const dy = (event.clientY - d.startY) / d.height;
    setDragRect(d.mode === 'move' ? dragCamera(d.rect, dx, dy) : resizeCamera(d.rect, dx, dy));
  };
  const onCameraPointerUp = () => {
    const d = drag.current;
    if (d && dragRect && cameraLayer && onCameraChange && JSON.stringify(dragRect) !== JSON.stringify(d.rect)) onCameraChange(placedLayer(cameraLayer, dragRect));
    endDrag();
  };

  const layout = previewLayout(project);
  const cameraOnCanvas = activeVersion(project)?.cameraAnchor === 'canvas';
  const cameraView =
    cameraUrl && cameraLayer?.visible ? (
      <div
        className="video-editor__camera"
        data-testid="preview-camera"
        style={box(dragRect ?? cameraRectAt(cameraLayer, sourceMs))}
        onPointerDown={onCameraPointerDown}
        onPointerMove={onCameraPointerMove}
        onPointerUp={onCameraPointerUp}
        onPointerCancel={endDrag}
        onClick={(event) => event.stopPropagation()}
      >
        <video
          ref={cameraVideo}
          src={cameraUrl}
          muted
          playsInline
          preload="auto"
          crossOrigin="anonymous"
          style={{
            borderRadius: cameraCornerRadius(cameraLayer.shape),
            transform: cameraLayer.mirrored ? 'scaleX(-1)' : undefined,
            border: cameraLayer.borderVisible ? '1.2cqmin solid #fff' : undefined,
          }}
        />
        {onCameraChange ? <div className="video-editor__camera-resize" data-camera-resize="" data-testid="preview-camera-resize" /> : null}
      </div>
    ) : null;
  const { canvasWidth: cw, canvasHeight: ch, content } = layout;
  const zoom = previewZoom(project.overlays, followPlan, playheadMs);
  const active = effectsAt(project.overlays, playheadMs).map((e) => styledText(e, activeVersion(project)));
  const redactions = active.filter((e) => e.kind === 'redaction');
  const freeze = active.filter((e) => e.kind === 'freeze').at(-1);
  const drawn = active.filter((e) => DRAWN_KINDS.has(e.kind));
  const onCanvas = (e: VideoEditEffect) => e.kind === 'text' && e.anchor === 'canvas';
  const interaction = active.filter((e) => e.kind === 'interaction' && e.visible !== false).at(-1);
  const pointer =
    interaction && events ? pointerLayerAt(events, playheadMs, project.crop, zoom, Number(interaction.dwellThresholdMs) || 0) : null;
  const shortcutsOnCanvas = activeVersion(project)?.shortcutAnchor === 'canvas';
  const contentHeight = croppedSize(project).height;
  const guide = safeAreaInsets(layout.safeArea);

  return (
    <div className="video-editor__preview">
      <div
        className="video-editor__canvas"
        data-testid="preview-canvas"
        onClick={status === 'ready' ? onToggle : undefined}
        // The canvas is as large as the preview's box allows at the canvas's aspect.
        style={{ aspectRatio: `${cw} / ${ch}`, width: `min(100cqw, calc(100cqh * ${cw / ch}))`, ...backgroundStyle(layout.background) }}
      >
        {layout.backdrop ? (
          <div className="video-editor__backdrop" aria-hidden="true">
            <div className="video-editor__backdrop-picture" style={box(layout.backdrop)}>
              <video
                ref={backdropVideo}
                data-testid="preview-backdrop"
                src={mediaUrl}
                muted
                playsInline
                preload="auto"
                crossOrigin="anonymous"
                style={box(cropPlacement(project.crop))}
              />
            </div>
          </div>
        ) : null}
        <div
          className="video-editor__content"
          data-testid="preview-content"
          style={{
            ...box({ x: content.x / cw, y: content.y / ch, width: content.width / cw, height: content.height / ch }),
            borderRadius: percent(layout.cornerRadius),
            boxShadow: layout.shadow ? '0 12px 40px rgba(0, 0, 0, 0.45)' : undefined,
          }}
        >
          {/* Redactions live in the zoom layer so they stay over the content they hide under any zoom. */}
          <div
            className="video-editor__zoom"
            data-testid="preview-zoom"
            style={{ transform: `translate(${percent(zoom.x)}, ${percent(zoom.y)}) scale(${zoom.scale})` }}
          >
            <video
              ref={video}
              src={mediaUrl}
              aria-label={t('video.preview')}
              playsInline
              preload="auto"
              crossOrigin="anonymous"
              style={box(cropPlacement(project.crop))}
              onLoadedData={() => {
                setLoads((count) => count + 1);
                onReady();
                poster.capture();
              }}
              onSeeked={poster.capture}
              onError={onMediaError}
            />
            {poster.url ? (
              <img className="video-editor__poster" data-testid="preview-poster" src={poster.url} alt="" style={box(cropPlacement(project.crop))} />
            ) : null}
            {freeze ? <FreezeFrame src={mediaUrl} sourceTimeMs={Number(freeze.sourceTimeMs) || 0} crop={project.crop} /> : null}
            {redactions.map((r) => (
              <div key={r.id} className="video-editor__redaction" data-testid="preview-redaction" style={redactionStyle(r, contentHeight)} />
            ))}
          </div>
          {cameraOnCanvas ? null : cameraView}
          <EffectsStage effects={drawn.filter((e) => !onCanvas(e))} renderedHeight={contentHeight} testId="preview-effects" />
          {interaction && pointer ? (
            <PointerLayer layer={interaction} state={pointer} pointer shortcut={!shortcutsOnCanvas} testId="preview-pointer" />
          ) : null}
        </div>
        {cameraOnCanvas ? cameraView : null}
        <EffectsStage effects={drawn.filter(onCanvas)} renderedHeight={ch} testId="preview-canvas-texts" />
        {interaction && pointer && shortcutsOnCanvas ? (
          <PointerLayer layer={interaction} state={pointer} pointer={false} shortcut testId="preview-canvas-shortcut" />
        ) : null}
        {guide ? (
          <div
            className="video-editor__safe-area"
            style={{ left: percent(guide.left), top: percent(guide.top), right: percent(guide.right), bottom: percent(guide.bottom) }}
          />
        ) : null}
        {status === 'loading' ? (
          <p className="video-editor__preview-state" role="status">
            {t('editor.previewLoading')}
          </p>
        ) : null}
        {status === 'error' ? (
          <div className="video-editor__preview-state">
            <p role="alert">{t('editor.previewUnavailable')}</p>
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={onRetry}>
              {t('video.retry')}
            </button>
          </div>
        ) : null}
      </div>
    </div>
  );
}

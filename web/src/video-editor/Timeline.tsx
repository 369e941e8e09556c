// The trimming timeline: ruler, filmstrip, waveform, clips, playhead and the
// two trim edges. Trims leave as trim start/end times; the editor turns them
// into keep-range edits.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useI18n } from '../i18n';
import { filmstripTiles, TILE_WIDTH_PX } from './filmstripTiles';
import { usePlayheadTime, type PlayheadClock } from './playheadClock';
import { rulerTicks } from './ruler';
import { snapCandidates, snapTime } from './snapping';
import { formatTime, formatTimeMs } from './timeFormat';
import { spansDuration, type OutputSpan } from './timeMapping';
import type { TimelineMarker, VideoEditProject } from './types';
import { useFrameSeek } from './useFrameSeek';
import { useThumbnails } from './useThumbnails';
import { waveformLevels, waveformPolygon } from './waveform';

export const MIN_TRIM_MS = 100;
export const FRAME_MS = 1000 / 30;

export type TimelineProps = {
  project: VideoEditProject;
  spans: readonly OutputSpan[];
  mediaUrl: string;
  thumbnailsEnabled: boolean;
  /** While set (the preview plays), no new thumbnail is decoded. */
  thumbnailsHeld?: boolean;
  amplitudes: readonly number[];
  clock: PlayheadClock;
  markers: readonly TimelineMarker[];
  disabled: boolean;
  onSeek(timeMs: number): void;
  onTrimStart(timeMs: number): void;
  onTrimEnd(timeMs: number): void;
  onTrimActive(active: boolean): void;
};

type Edge = 'start' | 'end';

type TrimDrag = {
  edge: Edge;
  pointerId: number;
  originX: number;
  originMs: number;
  playheadBefore: number;
  timeMs: number;
};

type SeekDrag = { pointerId: number; snapped: boolean };

const percent = (timeMs: number, durationMs: number) => `${durationMs > 0 ? (timeMs / durationMs) * 100 : 0}%`;

function useTrackWidth(): [(node: HTMLDivElement | null) => void, number, HTMLDivElement | null] {
  const [node, setNode] = useState<HTMLDivElement | null>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!node) return;
    setWidth(node.getBoundingClientRect().width);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(node.getBoundingClientRect().width));
    observer.observe(node);
    return () => observer.disconnect();
  }, [node]);
  return [setNode, width, node];
}

// The clip strip changes only with the spans; the playhead's clock and each
// decoded thumbnail re-render the timeline many times a second, and with
// hundreds of clips redrawing the strip each time costs more than a frame.
const TimelineClips = memo(function TimelineClips({ spans, duration }: { spans: readonly OutputSpan[]; duration: number }) {
  return (
    <div className="vt-clips" aria-hidden="true">
      {spans.map((span, i) => {
        const previous = spans[i - 1];
        const cut = previous !== undefined && span.sourceStartMs > previous.sourceEndMs;
        return (
          <span
            key={span.clipId}
            className={`vt-clip vt-clip--${i % 2 === 0 ? 'even' : 'odd'}${cut ? ' vt-clip--cut' : ''}`}
            data-clip-id={span.clipId}
            style={{ left: percent(span.outputStartMs, duration), width: percent(span.outputEndMs - span.outputStartMs, duration) }}
          />
        );
      })}
    </div>
  );
});

export function Timeline(props: TimelineProps) {
  const { project, spans, mediaUrl, thumbnailsEnabled, thumbnailsHeld = false, amplitudes, clock, markers, disabled, onSeek, onTrimStart, onTrimEnd, onTrimActive } = props;
  const { t } = useI18n();
  const duration = spansDuration(spans);
  const playhead = usePlayheadTime(clock);
  const [trackRef, width, trackNode] = useTrackWidth();
  const frameSeek = useFrameSeek(onSeek);
  const [trim, setTrim] = useState<TrimDrag | null>(null);
  const trimRef = useRef<TrimDrag | null>(null);
  const seekDrag = useRef<SeekDrag | null>(null);

  const ticks = useMemo(() => rulerTicks(duration, width), [duration, width]);
  const tiles = useMemo(() => filmstripTiles(spans, width, { startPx: 0, endPx: width }), [spans, width]);
  const thumbnails = useThumbnails(mediaUrl, tiles, thumbnailsEnabled, thumbnailsHeld);
  const wave = useMemo(() => waveformPolygon(waveformLevels(project, spans, amplitudes)), [project, spans, amplitudes]);

  const timeAtClientX = useCallback(
    (clientX: number) => {
      const box = trackNode?.getBoundingClientRect();
      if (!box || box.width <= 0) return 0;
      return Math.min(duration, Math.max(0, Math.round(((clientX - box.left) / box.width) * duration)));
    },
    [trackNode, duration],
  );

  const snapped = useCallback(
    (raw: number) =>
      snapTime(raw, {
        durationMs: duration,
        widthPx: width,
        candidates: snapCandidates({ project, markers, playheadMs: clock.get(), includePlayhead: false }),
      }),
    [project, markers, clock, duration, width],
  );

  const setTrimState = (next: TrimDrag | null) => {
    trimRef.current = next;
    setTrim(next);
  };

  const cancelTrim = useCallback(() => {
    const drag = trimRef.current;
    if (!drag) return;
    trimRef.current = null;
    setTrim(null);
    onTrimActive(false);
    frameSeek.flush(drag.playheadBefore);
  }, [frameSeek, onTrimActive]);

  // Escape and a lost window focus end a trim before anything else sees them.
  useEffect(() => {
    if (!trim) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      cancelTrim();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', cancelTrim);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', cancelTrim);
    };
  }, [trim, cancelTrim]);

  useEffect(() => {
    if (disabled) cancelTrim();
  }, [disabled, cancelTrim]);

  const trimDisabled = disabled || duration <= MIN_TRIM_MS;

  const startTrim = (edge: Edge) => (event: PointerEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (event.button !== 0 || trimDisabled || trimRef.current || seekDrag.current) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const originMs = edge === 'start' ? 0 : duration;
    setTrimState({ edge, pointerId: event.pointerId, originX: event.clientX, originMs, playheadBefore: clock.get(), timeMs: originMs });
    onTrimActive(true);
    frameSeek.flush(edge === 'start' ? 0 : duration - 1);
  };

  const moveTrim = (event: PointerEvent<HTMLDivElement>) => {
    const drag = trimRef.current;
    if (!drag || drag.pointerId !== event.pointerId || width <= 0) return;
    let time = Math.round(drag.originMs + ((event.clientX - drag.originX) / width) * duration);
    time = drag.edge === 'start' ? Math.min(duration - MIN_TRIM_MS, Math.max(0, time)) : Math.min(duration, Math.max(MIN_TRIM_MS, time));
    time = snapped(time);
    setTrimState({ ...drag, timeMs: time });
    frameSeek.request(drag.edge === 'start' ? time : time - 1);
  };

  const endTrim = (event: PointerEvent<HTMLDivElement>) => {
    const drag = trimRef.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    setTrimState(null);
    onTrimActive(false);
    const time = drag.timeMs;
    frameSeek.flush(drag.edge === 'start' ? time : time - 1);
    if (drag.edge === 'start' && time > 0) onTrimStart(time);
    if (drag.edge === 'end' && time < duration) onTrimEnd(time);
  };

  const trimKey = (edge: Edge) => (event: KeyboardEvent<HTMLDivElement>) => {
    if (trimDisabled) return;
    const inward = edge === 'start' ? ['ArrowRight', 'ArrowUp'] : ['ArrowLeft', 'ArrowDown'];
    const outward = edge === 'start' ? ['ArrowLeft', 'ArrowDown'] : ['ArrowRight', 'ArrowUp'];
    if (outward.includes(event.key)) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (!inward.includes(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    if (edge === 'start') onTrimStart(MIN_TRIM_MS);
    else onTrimEnd(duration - MIN_TRIM_MS);
  };

  const startSeek = (snap: boolean) => (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || trimRef.current || seekDrag.current) return;
    event.stopPropagation();
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    seekDrag.current = { pointerId: event.pointerId, snapped: snap };
    const raw = timeAtClientX(event.clientX);
    frameSeek.request(snap ? snapped(raw) : raw);
  };

  const moveSeek = (event: PointerEvent<HTMLDivElement>) => {
    const drag = seekDrag.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    const raw = timeAtClientX(event.clientX);
    frameSeek.request(drag.snapped ? snapped(raw) : raw);
  };

  const endSeek = (event: PointerEvent<HTMLDivElement>) => {
    const drag = seekDrag.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    seekDrag.current = null;
    const raw = timeAtClientX(event.clientX);
    frameSeek.flush(drag.snapped ? snapped(raw) : raw);
  };

  const playheadKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.shiftKey ? 1000 : FRAME_MS;
    const direction = event.key === 'ArrowRight' || event.key === 'ArrowUp' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -1 : 0;
    if (direction === 0) return;
    event.preventDefault();
    event.stopPropagation();
    onSeek(Math.min(duration, Math.max(0, playhead + direction * step)));
  };

  const trimEdge = (edge: Edge) => {
    const dragging = trim?.edge === edge;
    const value = dragging ? trim.timeMs : edge === 'start' ? 0 : duration;
    return (
      <div
        className={`vt-trim vt-trim--${edge}${dragging ? ' vt-trim--active' : ''}`}
        style={{ left: percent(value, duration) }}
        role="slider"
        tabIndex={trimDisabled ? -1 : 0}
        aria-label={t(edge === 'start' ? 'video.trimStart' : 'video.trimEnd')}
        aria-valuemin={0}
        aria-valuemax={duration}
        aria-valuenow={value}
        aria-valuetext={formatTimeMs(value)}
        aria-disabled={trimDisabled}
        title={t('video.trimHint')}
        data-trim-edge={edge}
        onPointerDown={startTrim(edge)}
        onPointerMove={moveTrim}
        onPointerUp={endTrim}
        onPointerCancel={cancelTrim}
        onLostPointerCapture={() => {
          if (trimRef.current?.edge === edge) cancelTrim();
        }}
        onKeyDown={trimKey(edge)}
      >
        <span className="vt-trim__grip" aria-hidden="true" />
      </div>
    );
  };

  const preview = trim ? (trim.edge === 'start' ? { from: trim.timeMs, to: duration } : { from: 0, to: trim.timeMs }) : null;

  return (
    <section className="vt" aria-label={t('video.timeline')} data-disabled={disabled || undefined}>
      <div className="vt-ruler" aria-hidden="true">
        {ticks.map((tick) => (
          <span key={tick.timeMs} className={`vt-tick vt-tick--${tick.align}`} style={{ left: percent(tick.timeMs, duration) }}>
            {tick.label}
          </span>
        ))}
      </div>
      <div className="vt-track" ref={trackRef} onPointerDown={startSeek(false)} onPointerMove={moveSeek} onPointerUp={endSeek} onPointerCancel={endSeek}>
        <div className="vt-filmstrip" aria-hidden="true">
          {tiles.map((tile) => {
            const image = thumbnails.get(tile.index);
            return image ? (
              <img key={tile.index} className="vt-tile" src={image} alt="" style={{ left: tile.leftPx, width: TILE_WIDTH_PX }} draggable={false} />
            ) : (
              <span key={tile.index} className="vt-tile vt-tile--pending" style={{ left: tile.leftPx, width: TILE_WIDTH_PX }} />
            );
          })}
        </div>
        {wave ? (
          <svg className="vt-waveform" viewBox="0 0 1000 100" preserveAspectRatio="none" aria-hidden="true">
            <polygon points={wave} />
          </svg>
        ) : null}
        <TimelineClips spans={spans} duration={duration} />
        {preview ? (
          <>
            <span className="vt-shade" style={{ left: 0, width: percent(preview.from, duration) }} />
            <span className="vt-shade" style={{ left: percent(preview.to, duration), right: 0 }} />
            <span className="vt-readout" role="status" style={{ left: percent(trim?.timeMs ?? 0, duration) }}>
              {formatTimeMs(trim?.timeMs ?? 0)}
            </span>
          </>
        ) : null}
        <div className="vt-playhead" style={{ left: percent(playhead, duration) }}>
          <div
            className="vt-playhead__handle"
            role="slider"
            tabIndex={0}
            aria-label={t('video.playhead')}
            aria-valuemin={0}
            aria-valuemax={duration}
            aria-valuenow={Math.round(playhead)}
            aria-valuetext={formatTime(playhead)}
            onPointerDown={startSeek(true)}
            onPointerMove={moveSeek}
            onPointerUp={endSeek}
            onPointerCancel={endSeek}
            onKeyDown={playheadKey}
          />
        </div>
        {trimEdge('start')}
        {trimEdge('end')}
      </div>
    </section>
  );
}

// The "Auto focus" panel: generating shots from the recorded clicks, following
// the mouse, and the fields of one shot.
import { useEffect, useRef, useState } from 'react';
import { useI18n, type MessageKey } from '../i18n';
import { TimeField } from './CaptionsPanel';
import {
  changeShot,
  DEFAULT_FOCUS_SCALE,
  generatedShots,
  MIN_SHOT_MS,
  removeShots,
  setShotsFollowCursor,
  shotPreviewTime,
  shotsOf,
  type ShotChange,
} from './focusShots';
import { formatTime } from './timeFormat';
import { outputDuration } from './timeMapping';
import type { Activity } from './useEditorSession';
import type { NormalizedPoint, VideoEditProject, VideoInteractionEvent } from './types';
import type { VideoEditorClient } from './videoEditorClient';

export type AutoFocusPanelProps = {
  sessionId: string;
  project: VideoEditProject;
  events: readonly VideoInteractionEvent[];
  client: Pick<VideoEditorClient, 'generateAutoFocus'>;
  disabled: boolean;
  begin(activity: Activity): boolean;
  end(): void;
  edit(change: (project: VideoEditProject) => VideoEditProject): VideoEditProject | null;
  seek(timeMs: number): void;
  stopPlayback(): void;
};

type Outcome = 'failed' | 'empty' | 'refused' | null;

export function AutoFocusPanel({ sessionId, project, events, client, disabled, begin, end, edit, seek, stopPlayback }: AutoFocusPanelProps) {
  const { t } = useI18n();
  const [generating, setGenerating] = useState(false);
  const token = useRef<object | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const shots = shotsOf(project);
  const selected = shots.find((s) => s.id === selectedId) ?? shots[0] ?? null;
  const hasClicks = events.some((e) => e.kind === 'click');
  const hasCursor = events.some((e) => e.kind === 'cursor');
  const following = shots.some((s) => s.followCursor === true);
  const durationMs = outputDuration(project);

  const stop = (mine: object) => {
    if (token.current !== mine) return false;
    token.current = null;
    setGenerating(false);
    end();
    return true;
  };

  const generate = async () => {
    if (token.current || !begin('focus')) return;
    stopPlayback();
    const mine = {};
    token.current = mine;
    setGenerating(true);
    setOutcome(null);
    const asked = project;
    const scale = typeof selected?.scale === 'number' ? selected.scale : DEFAULT_FOCUS_SCALE;
    try {
      const result = await client.generateAutoFocus(sessionId, asked, scale, following);
      if (!stop(mine)) return;
      const meaning = generatedShots(asked, result);
      if (meaning === 'empty') setOutcome('empty');
      // A project changed meanwhile keeps its edits; the answer was for the old one.
      else edit((p) => (p.revision === asked.revision ? meaning : p));
    } catch {
      if (stop(mine)) setOutcome('failed');
    }
  };

  const cancel = () => {
    if (token.current) stop(token.current);
  };

  useEffect(() => {
    if (!generating) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      cancel();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  useEffect(
    () => () => {
      token.current = null;
    },
    [],
  );

  const shotEdit = (change: ShotChange) => {
    if (!selected) return;
    const next = edit((p) => changeShot(p, selected.id, change));
    setOutcome(next ? null : 'refused');
  };

  const messages: [boolean, MessageKey][] = [
    [outcome === 'failed', 'editor.focusGenerateFailed'],
    [!hasClicks && shots.length === 0, 'editor.followUnavailable'],
    [outcome === 'empty', 'editor.focusUnavailable'],
    [outcome === 'refused', 'editor.focusInvalidRange'],
  ];
  const message = messages.find(([when]) => when)?.[1] ?? 'editor.focusHint';
  const locked = disabled || generating;
  const center = (selected?.center ?? { x: 0.5, y: 0.5 }) as NormalizedPoint;

  return (
    <div className="video-editor__panel">
      <label className="video-editor__check">
        <input
          type="checkbox"
          checked={shots.length > 0}
          disabled={locked || (!hasClicks && shots.length === 0)}
          onChange={(e) => {
            if (e.currentTarget.checked) void generate();
            else edit(removeShots);
          }}
        />
        {t('editor.focusClicks')}
      </label>
      {generating ? (
        <p role="status">
          {t('editor.focusGenerating')}
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={cancel}>
            {t('editor.cancelFocusGeneration')}
          </button>
        </p>
      ) : null}
      {shots.length > 0 && selected ? (
        <>
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={locked || !hasClicks} onClick={() => void generate()}>
            {t('editor.regenerateFocus')}
          </button>
          <label className="video-editor__check">
            <input
              type="checkbox"
              checked={following}
              disabled={locked || (!hasCursor && !following)}
              onChange={(e) => edit((p) => setShotsFollowCursor(p, e.currentTarget.checked))}
            />
            {t('editor.followCursor')}
          </label>
          <p className="video-editor__note">{t(hasCursor ? 'editor.followCursorHint' : 'editor.followUnavailable')}</p>
          <label className="video-editor__field">
            <span>{t('editor.focusShot')}</span>
            <select value={selected.id} disabled={locked} onChange={(e) => setSelectedId(e.currentTarget.value)}>
              {shots.map((s, i) => (
                <option key={s.id} value={s.id}>{`${i + 1} · ${formatTime(s.startMs)}–${formatTime(s.endMs)}`}</option>
              ))}
            </select>
          </label>
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => seek(shotPreviewTime(selected))}>
            {t('editor.previewFocus')}
          </button>
          <label className="video-editor__field">
            <span>{`${t('editor.focusScale')} ${Number(selected.scale)}×`}</span>
            <input type="range" min={1.25} max={4} step={0.25} value={Number(selected.scale)} disabled={locked} onChange={(e) => shotEdit({ scale: Number(e.currentTarget.value) })} />
          </label>
          {(['x', 'y'] as const).map((axis) => (
            <label key={axis} className="video-editor__field">
              <span>{t(axis === 'x' ? 'editor.focusX' : 'editor.focusY')}</span>
              <input
                type="range"
                min={0}
                max={100}
                step={1}
                value={Math.round(center[axis] * 100)}
                disabled={locked || following}
                onChange={(e) => shotEdit({ center: { ...center, [axis]: Number(e.currentTarget.value) / 100 } })}
              />
            </label>
          ))}
          <div className="video-editor__row">
            <TimeField
              label={t('editor.focusStart')}
              valueMs={selected.startMs}
              min={0}
              max={(selected.endMs - MIN_SHOT_MS) / 1000}
              disabled={locked}
              onCommit={(startMs) => shotEdit({ startMs })}
            />
            <TimeField
              label={t('editor.focusEnd')}
              valueMs={selected.endMs}
              min={(selected.startMs + MIN_SHOT_MS) / 1000}
              max={durationMs / 1000}
              disabled={locked}
              onCommit={(endMs) => shotEdit({ endMs })}
            />
          </div>
        </>
      ) : null}
      <p className="video-editor__note" role="status">
        {t(message)}
      </p>
    </div>
  );
}

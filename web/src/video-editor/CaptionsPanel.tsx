// The "Captions" panel: offline recognition, the caption switches and the
// SRT export, the cue editor and find-and-replace.
import { useEffect, useRef, useState } from 'react';
import { useI18n, type MessageKey } from '../i18n';
import {
  applyCaptionResult,
  captionPreviewTime,
  captionsOf,
  editCaptionText,
  editCaptionTimes,
  mergeWithNext,
  removeCaptions,
  replaceInCaptions,
  setCaptionsVisible,
  splitCaption,
} from './captionRules';
import { ROLE_LABELS } from './MediaSources';
import { formatTime } from './timeFormat';
import type { Activity } from './useEditorSession';
import type { AudioRole, VideoEditEffect, VideoEditProject } from './types';
import type { CaptionLanguage, VideoEditorClient } from './videoEditorClient';

export type CaptionsPanelProps = {
  sessionId: string;
  project: VideoEditProject;
  client: Pick<VideoEditorClient, 'generateCaptions' | 'cancelCaptions' | 'chooseCaptionDestination' | 'exportCaptions'>;
  disabled: boolean;
  begin(activity: Activity): boolean;
  end(): void;
  edit(change: (project: VideoEditProject) => VideoEditProject): VideoEditProject | null;
  seek(timeMs: number): void;
  newOperationId?: () => string;
};

const STATUS_TEXTS: Record<string, MessageKey> = {
  modelUnavailable: 'editor.captionModelUnavailable',
  permissionDenied: 'editor.captionPermissionDenied',
  tooLong: 'editor.captionTooLong',
  noSpeech: 'editor.captionNoSpeech',
};

const uuid = () => globalThis.crypto.randomUUID();
const textOf = (caption: VideoEditEffect) => (typeof caption.text === 'string' ? caption.text : '');
const seconds = (ms: number) => Math.round(ms / 100) / 10;

function defaultRole(project: VideoEditProject): AudioRole | null {
  const roles = project.source.audioTracks.map((t) => t.role);
  return roles.includes('microphone') ? 'microphone' : (roles[0] ?? null);
}

export function CaptionsPanel({ sessionId, project, client, disabled, begin, end, edit, seek, newOperationId = uuid }: CaptionsPanelProps) {
  const { t, language: uiLanguage } = useI18n();
  const [language, setLanguage] = useState<CaptionLanguage>(uiLanguage === 'zh-CN' ? 'zh-CN' : 'en-US');
  const [role, setRole] = useState<AudioRole | null>(() => defaultRole(project));
  const [generation, setGeneration] = useState<string | null>(null);
  const generationRef = useRef<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [refused, setRefused] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [exportingSrt, setExportingSrt] = useState(false);
  const [term, setTerm] = useState('');
  const [replacement, setReplacement] = useState('');
  const textField = useRef<HTMLTextAreaElement | null>(null);

  const captions = captionsOf(project);
  const selected = captions.find((c) => c.id === selectedId) ?? captions[0] ?? null;
  const selectedIndex = selected ? captions.indexOf(selected) : -1;
  const roles = project.source.audioTracks.map((track) => track.role);

  /** Runs a caption edit; a refused one shows the refusal sentence, an accepted one clears it. */
  const captionEdit = (change: (p: VideoEditProject) => VideoEditProject): VideoEditProject | null => {
    const next = edit(change);
    setRefused(next === null);
    return next;
  };

  const stopGeneration = (id: string) => {
    if (generationRef.current !== id) return;
    generationRef.current = null;
    setGeneration(null);
    end();
  };

  const generate = async () => {
    if (generationRef.current || !begin('captions')) return;
    const id = newOperationId();
    generationRef.current = id;
    setGeneration(id);
    setMessage(null);
    const asked = project;
    let text: MessageKey | null = null;
    try {
      const result = await client.generateCaptions(sessionId, id, asked, language, role);
      if (generationRef.current !== id) return;
      stopGeneration(id);
      if (result?.status === 'ready') {
        const applied = edit((p) => applyCaptionResult(p, result, language, role));
        if (!applied) text = 'editor.captionNoSpeech';
      } else text = STATUS_TEXTS[String(result?.status)] ?? 'editor.captionFailed';
    } catch {
      if (generationRef.current !== id) return;
      stopGeneration(id);
      text = 'editor.captionFailed';
    }
    setMessage(text ? t(text) : null);
  };

  const cancel = () => {
    const id = generationRef.current;
    if (!id) return;
    stopGeneration(id);
    void client.cancelCaptions(sessionId, id).catch(() => {});
  };

  // Escape cancels the recognition before the editor sees it.
  useEffect(() => {
    if (!generation) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      cancel();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  // Closing the view stops the recognition.
  useEffect(
    () => () => {
      const id = generationRef.current;
      if (id) void client.cancelCaptions(sessionId, id).catch(() => {});
      generationRef.current = null;
    },
    [client, sessionId],
  );

  const exportSrt = async () => {
    if (exportingSrt) return;
    setExportingSrt(true);
    setMessage(t('editor.exporting'));
    let ok = false;
    try {
      const destination = await client.chooseCaptionDestination();
      if (destination) {
        await client.exportCaptions(sessionId, project, destination);
        ok = true;
      }
    } catch {
      ok = false;
    }
    setExportingSrt(false);
    setMessage(t(ok ? 'editor.captionExported' : 'editor.captionExportFailed'));
  };

  const locked = disabled || generation !== null || exportingSrt;
  const included = captions.some((c) => c.visible === true);

  return (
    <div className="video-editor__panel">
      <label className="video-editor__field">
        <span>{t('editor.captionLanguage')}</span>
        <select value={language} disabled={locked} onChange={(e) => setLanguage(e.currentTarget.value as CaptionLanguage)}>
          <option value="zh-CN">中文</option>
          <option value="en-US">English</option>
        </select>
      </label>
      {roles.length > 0 ? (
        <label className="video-editor__field">
          <span>{t('editor.captionAudio')}</span>
          <select value={role ?? ''} disabled={locked} onChange={(e) => setRole(e.currentTarget.value as AudioRole)}>
            {roles.map((r) => (
              <option key={r} value={r}>
                {t(ROLE_LABELS[r])}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <div className="video-editor__row">
        <button type="button" className="vl-btn vl-btn--primary vl-btn--sm" disabled={locked || roles.length === 0} onClick={() => void generate()}>
          {t(captions.length > 0 ? 'editor.regenerateCaptions' : 'editor.generateCaptions')}
        </button>
        {generation ? (
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={cancel}>
            {t('common.cancel')}
          </button>
        ) : null}
      </div>
      {generation ? <p role="status">{t('editor.generatingCaptions')}</p> : message ? <p role="status">{message}</p> : null}
      {captions.length > 0 && selected ? (
        <>
          <label className="video-editor__check">
            <input type="checkbox" checked={included} disabled={locked} onChange={(e) => captionEdit((p) => setCaptionsVisible(p, e.currentTarget.checked))} />
            {t('editor.burnCaptions')}
          </label>
          <div className="video-editor__row">
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={locked} onClick={() => void exportSrt()}>
              {t('editor.exportSrt')}
            </button>
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={locked} onClick={() => captionEdit(removeCaptions)}>
              {t('editor.removeCaptions')}
            </button>
          </div>
          <label className="video-editor__field">
            <span>{t('editor.captionCue')}</span>
            <select value={selected.id} disabled={locked} onChange={(e) => setSelectedId(e.currentTarget.value)}>
              {captions.map((c, i) => (
                <option key={c.id} value={c.id}>
                  {`${i + 1} · ${formatTime(c.startMs)} · ${Array.from(textOf(c)).slice(0, 30).join('')}`}
                </option>
              ))}
            </select>
          </label>
          <label className="video-editor__field">
            <span>{t('editor.captionText')}</span>
            <textarea
              key={`${selected.id}:${textOf(selected)}`}
              ref={textField}
              rows={2}
              maxLength={400}
              defaultValue={textOf(selected)}
              disabled={locked}
              onBlur={(e) => {
                const value = e.currentTarget.value;
                if (value !== textOf(selected)) captionEdit((p) => editCaptionText(p, selected.id, value));
              }}
            />
          </label>
          <div className="video-editor__row">
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => seek(captionPreviewTime(selected))}>
              {t('editor.previewCaption')}
            </button>
            <button
              type="button"
              className="vl-btn vl-btn--secondary vl-btn--sm"
              disabled={locked}
              // Keeps the text cursor where the user put it.
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                const field = textField.current;
                const focused = field !== null && document.activeElement === field;
                const position = focused ? Array.from(field.value.slice(0, field.selectionStart)).length : null;
                captionEdit((p) => splitCaption(p, selected.id, position));
              }}
            >
              {t('editor.splitCaption')}
            </button>
            <button
              type="button"
              className="vl-btn vl-btn--secondary vl-btn--sm"
              disabled={locked || selectedIndex === captions.length - 1}
              onClick={() => captionEdit((p) => mergeWithNext(p, selected.id))}
            >
              {t('editor.mergeCaption')}
            </button>
          </div>
          <div className="video-editor__row">
            <TimeField label={t('editor.focusStart')} valueMs={selected.startMs} disabled={locked} onCommit={(ms) => captionEdit((p) => editCaptionTimes(p, selected.id, ms, selected.endMs))} />
            <TimeField label={t('editor.focusEnd')} valueMs={selected.endMs} disabled={locked} onCommit={(ms) => captionEdit((p) => editCaptionTimes(p, selected.id, selected.startMs, ms))} />
          </div>
          <label className="video-editor__field">
            <span>{t('editor.captionFind')}</span>
            <input type="text" maxLength={100} value={term} disabled={locked} onChange={(e) => setTerm(e.currentTarget.value)} />
          </label>
          <label className="video-editor__field">
            <span>{t('editor.captionReplace')}</span>
            <input type="text" maxLength={100} value={replacement} disabled={locked} onChange={(e) => setReplacement(e.currentTarget.value)} />
          </label>
          <button
            type="button"
            className="vl-btn vl-btn--secondary vl-btn--sm"
            disabled={locked || term === '' || replacement.trim() === ''}
            onClick={() => captionEdit((p) => replaceInCaptions(p, term, replacement))}
          >
            {t('editor.replaceAllCaptions')}
          </button>
        </>
      ) : null}
      {refused ? <p role="alert">{t('editor.captionInvalidEdit')}</p> : null}
      <p className="video-editor__note">{t('editor.captionHint')}</p>
    </div>
  );
}

/** A time in seconds, in steps of 0.1 s, applied when the field loses focus. */
export function TimeField({ label, valueMs, min, max, disabled, onCommit }: { label: string; valueMs: number; min?: number; max?: number; disabled: boolean; onCommit(ms: number): void }) {
  return (
    <label className="video-editor__field">
      <span>{label}</span>
      <input
        key={valueMs}
        type="number"
        step={0.1}
        min={min}
        max={max}
        defaultValue={seconds(valueMs)}
        disabled={disabled}
        onBlur={(e) => {
          const value = Number(e.currentTarget.value);
          if (e.currentTarget.value !== '' && Number.isFinite(value) && Math.round(value * 1000) !== valueMs) onCommit(Math.round(value * 1000));
        }}
      />
    </label>
  );
}

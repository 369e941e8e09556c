// The "Narration audio" panel: the treatment, its strength, comparing with
// the original, and the state of the preparation.
import { useRef } from 'react';
import { useI18n } from '../i18n';
import { isProjectValid } from './projectCheck';
import type { Narration } from './useNarration';
import type { VideoEditProject } from './types';

export type NarrationPanelProps = {
  project: VideoEditProject;
  narration: Narration;
  disabled: boolean;
  edit(change: (project: VideoEditProject) => VideoEditProject): unknown;
};

export const DEFAULT_NARRATION_STRENGTH = 0.5;

export function setNarration(project: VideoEditProject, strength: number | null): VideoEditProject {
  const current = project.narrationAudio?.strength ?? null;
  if (current === strength) return project;
  const next = { ...project, narrationAudio: strength === null ? null : { strength }, revision: project.revision + 1 };
  return isProjectValid(next) ? next : project;
}

export function NarrationPanel({ project, narration, disabled, edit }: NarrationPanelProps) {
  const { t } = useI18n();
  // "Clear narration" comes back at the strength last used.
  const lastStrength = useRef(DEFAULT_NARRATION_STRENGTH);
  const strength = project.narrationAudio?.strength ?? null;
  if (strength !== null) lastStrength.current = strength;
  const line =
    narration.readiness === 'loading'
      ? t('editor.preparingNarration')
      : narration.readiness === 'failed'
        ? t('editor.narrationFailed')
        : narration.comparing
          ? t('editor.comparingOriginal')
          : t('editor.narrationHint');

  return (
    <div className="video-editor__panel">
      <fieldset className="video-editor__choice">
        <legend>{t('editor.narrationMode')}</legend>
        <label>
          <input type="radio" name="narration" checked={strength === null} disabled={disabled} onChange={() => edit((p) => setNarration(p, null))} />
          {t('editor.originalAudio')}
        </label>
        <label>
          <input type="radio" name="narration" checked={strength !== null} disabled={disabled} onChange={() => edit((p) => setNarration(p, lastStrength.current))} />
          {t('editor.clearNarration')}
        </label>
      </fieldset>
      {strength !== null ? (
        <>
          <label className="video-editor__field">
            <span>{`${t('editor.audioStrength')}: ${Math.round(strength * 100)}%`}</span>
            <input type="range" min={0.25} max={1} step={0.25} value={strength} disabled={disabled} onChange={(e) => edit((p) => setNarration(p, Number(e.currentTarget.value)))} />
          </label>
          <button
            type="button"
            className="vl-btn vl-btn--secondary vl-btn--sm"
            disabled={narration.readiness !== 'ready'}
            aria-pressed={narration.comparing}
            onClick={() => narration.setComparing(!narration.comparing)}
          >
            {t(narration.comparing ? 'editor.listenEnhanced' : 'editor.compareOriginal')}
          </button>
        </>
      ) : null}
      <p className="video-editor__note" role="status">
        {line}
        {narration.readiness === 'failed' ? (
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={narration.retry}>
            {t('editor.retry')}
          </button>
        ) : null}
      </p>
    </div>
  );
}

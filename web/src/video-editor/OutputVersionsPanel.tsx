// The "Output versions" panel: choose, name, add and remove versions, frame the
// screen on the canvas, place the captions, and export every version at once.
import { useEffect, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n';
import { addPresetVersion } from './cameraComposition';
import {
  activeVersion,
  duplicateVersion,
  fitFullScreen,
  MAX_VERSIONS,
  newVersion,
  removeVersion,
  sanitizeVersionName,
  selectVersion,
  setSafeArea,
  STANDARD_CAPTION_STYLE,
  updateActiveVersion,
  versionsOf,
  type OutputCanvas,
  type OutputVersion,
  type SafeArea,
} from './outputVersions';
import type { VideoEditProject } from './types';
import type { VersionsPhase } from './versionsExport';

export type VersionsExportView = {
  phase: VersionsPhase | null;
  progress: { completed: number; total: number };
  message: { text: string; failed: boolean } | null;
  available: boolean;
  start(): void;
  cancel(): void;
};

export type OutputVersionsPanelProps = {
  project: VideoEditProject;
  disabled: boolean;
  edit(change: (project: VideoEditProject) => VideoEditProject): unknown;
  versionsExport: VersionsExportView;
};

type SliderProps = { label: string; value: number; min: number; max: number; step: number; disabled: boolean; onChange(value: number): void };

export function Slider({ label, value, min, max, step, disabled, onChange }: SliderProps) {
  return (
    <label className="video-editor__field">
      <span>{label}</span>
      <input type="range" min={min} max={max} step={step} value={value} disabled={disabled} onChange={(e) => onChange(Number(e.currentTarget.value))} />
    </label>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="video-editor__field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function OutputVersionsPanel({ project, disabled: busy, edit, versionsExport }: OutputVersionsPanelProps) {
  const { t } = useI18n();
  const current = t('editor.currentVersion');
  const versions = versionsOf(project);
  const shown: OutputVersion[] = versions.length > 0 ? versions : [newVersion(project, 'original', current, () => '')];
  const active = activeVersion(project) ?? (shown[0] as OutputVersion);
  const disabled = busy || versionsExport.phase !== null;
  const [name, setName] = useState(active.name);
  useEffect(() => setName(active.name), [active.id, active.name]);

  const changeActive = (change: (v: OutputVersion) => OutputVersion) => edit((p) => updateActiveVersion(p, change, current));
  const changeCanvas = (change: Partial<OutputCanvas>) => changeActive((v) => ({ ...v, canvas: { ...v.canvas, ...change } }));
  const caption = active.captionStyle ?? STANDARD_CAPTION_STYLE;
  const changeCaption = (change: { fontScale?: number; y?: number }) =>
    changeActive((v) => {
      const style = v.captionStyle ?? STANDARD_CAPTION_STYLE;
      return { ...v, captionStyle: { fontScale: change.fontScale ?? style.fontScale, rect: { ...style.rect, y: change.y ?? style.rect.y } } };
    });
  const full = versions.length >= MAX_VERSIONS;
  const { phase, progress } = versionsExport;

  return (
    <section className="video-editor__panel" aria-label={t('editor.outputVersions')}>
      <Field label={t('editor.version')}>
        <select value={active.id} disabled={disabled} onChange={(e) => edit((p) => selectVersion(p, e.currentTarget.value))}>
          {shown.map((v) => (
            <option key={v.id} value={v.id}>{`${v.name} · ${v.canvas.widthPixels}×${v.canvas.heightPixels}`}</option>
          ))}
        </select>
      </Field>
      <Field label={t('editor.versionName')}>
        <input
          type="text"
          maxLength={60}
          value={name}
          disabled={disabled}
          onChange={(e) => setName(e.currentTarget.value)}
          onBlur={() => {
            const next = sanitizeVersionName(name);
            setName(next);
            changeActive((v) => ({ ...v, name: next }));
          }}
        />
      </Field>
      <div className="video-editor__row">
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={disabled || full} onClick={() => edit((p) => addPresetVersion(p, 'landscape16x9', t('editor.landscapeVersion'), current))}>
          {t('editor.addLandscape')}
        </button>
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={disabled || full} onClick={() => edit((p) => addPresetVersion(p, 'portrait9x16', t('editor.portraitVersion'), current))}>
          {t('editor.addPortrait')}
        </button>
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={disabled || full || versions.length === 0} onClick={() => edit((p) => duplicateVersion(p))}>
          {t('editor.duplicateVersion')}
        </button>
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={disabled || versions.length < 2} onClick={() => edit((p) => removeVersion(p, active.id))}>
          {t('editor.removeVersion')}
        </button>
      </div>
      <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={disabled} onClick={() => changeActive(fitFullScreen)}>
        {t('editor.fitScreen')}
      </button>
      <p className="video-editor__note">{t('editor.versionCompositionHelp')}</p>
      <Slider label={t('editor.screenScale')} min={0.25} max={4} step={0.05} value={active.canvas.manualScale} disabled={disabled} onChange={(manualScale) => changeCanvas({ contentMode: 'manual', manualScale })} />
      <Slider label={t('editor.screenX')} min={-1} max={1} step={0.01} value={active.canvas.offsetX} disabled={disabled} onChange={(offsetX) => changeCanvas({ offsetX })} />
      <Slider label={t('editor.screenY')} min={-1} max={1} step={0.01} value={active.canvas.offsetY} disabled={disabled} onChange={(offsetY) => changeCanvas({ offsetY })} />
      <Slider label={t('editor.canvasPadding')} min={0} max={0.4} step={0.01} value={active.canvas.padding} disabled={disabled} onChange={(padding) => changeCanvas({ padding })} />
      <Field label={t('editor.captionSafeArea')}>
        <select value={active.canvas.safeArea} disabled={disabled} onChange={(e) => edit((p) => setSafeArea(p, e.currentTarget.value as SafeArea, current))}>
          <option value="none">{t('editor.safeAreaNone')}</option>
          <option value="verticalVideo">{t('editor.safeAreaVertical')}</option>
          <option value="squareSocial">{t('editor.safeAreaSquare')}</option>
        </select>
      </Field>
      <Slider label={t('editor.captionSize')} min={0.02} max={0.2} step={0.005} value={caption.fontScale} disabled={disabled} onChange={(fontScale) => changeCaption({ fontScale })} />
      <Slider label={t('editor.captionPosition')} min={0} max={Math.max(0, 1 - caption.rect.height)} step={0.01} value={caption.rect.y} disabled={disabled} onChange={(y) => changeCaption({ y })} />
      <div className="video-editor__row">
        <button type="button" className="vl-btn vl-btn--primary vl-btn--sm" disabled={busy || phase !== null || !versionsExport.available} onClick={versionsExport.start}>
          {t('editor.exportVersions')}
        </button>
        {phase !== null ? (
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={phase === 'cancelling'} onClick={versionsExport.cancel}>
            {t('common.cancel')}
          </button>
        ) : null}
      </div>
      <p className="video-editor__note">{t('editor.exportVersionsHelp')}</p>
      {phase === 'running' ? <p role="status">{t('editor.versionsExporting', { completed: String(progress.completed), total: String(progress.total) })}</p> : null}
      {phase === 'cancelling' ? <p role="status">{t('editor.versionsCancelling')}</p> : null}
      {phase === null && versionsExport.message ? <p role={versionsExport.message.failed ? 'alert' : 'status'}>{versionsExport.message.text}</p> : null}
    </section>
  );
}

// The "Camera composition" panel, shown while a camera layer is in effect.
import { useI18n } from '../i18n';
import { applyLayout, changeCamera, currentLayout, setAvoidPointer, type CameraLayout } from './cameraComposition';
import { activeVersion, cameraInEffect } from './outputVersions';
import { Slider } from './OutputVersionsPanel';
import type { NormalizedRect, VideoCameraLayer, VideoEditProject } from './types';

export type CameraCompositionPanelProps = {
  project: VideoEditProject;
  disabled: boolean;
  /** Whether any click or cursor event exists to avoid. */
  hasPointerActivity: boolean;
  edit(change: (project: VideoEditProject) => VideoEditProject): unknown;
};

export function CameraCompositionPanel({ project, disabled, hasPointerActivity, edit }: CameraCompositionPanelProps) {
  const { t } = useI18n();
  const layer = cameraInEffect(project);
  if (!layer) return null;
  const current = t('editor.currentVersion');
  const layout = currentLayout(project);
  const placed = (rect: Partial<NormalizedRect>) => {
    const next: VideoCameraLayer = { ...layer, rect: { ...layer.rect, ...rect } };
    // A camera placed by hand no longer follows the recorded moves.
    delete next.recordedPositions;
    edit((p) => changeCamera(p, next));
  };
  const { x, y, width, height } = layer.rect;

  return (
    <section className="video-editor__panel" aria-label={t('editor.cameraComposition')}>
      <label className="video-editor__field">
        <span>{t('editor.cameraLayout')}</span>
        <select value={layout} disabled={disabled} onChange={(e) => edit((p) => applyLayout(p, e.currentTarget.value as CameraLayout, current))}>
          <option value="pip">{t('editor.cameraPip')}</option>
          <option value="sideBySide">{t('editor.cameraSideBySide')}</option>
          <option value="screenOnly">{t('editor.cameraScreenOnly')}</option>
        </select>
      </label>
      {layer.visible ? (
        <>
          <label className="video-editor__field video-editor__field--inline">
            <input
              type="checkbox"
              checked={activeVersion(project)?.cameraAvoidsPointer === true}
              disabled={disabled || layout === 'sideBySide' || !hasPointerActivity}
              onChange={(e) => {
                const on = e.currentTarget.checked;
                edit((p) => setAvoidPointer(p, on, current));
              }}
            />
            <span>{t('editor.cameraAvoidPointer')}</span>
          </label>
          <label className="video-editor__field">
            <span>{t('editor.cameraShape')}</span>
            <select value={layer.shape} disabled={disabled} onChange={(e) => edit((p) => changeCamera(p, { ...layer, shape: e.currentTarget.value }))}>
              <option value="rounded">{t('editor.cameraRounded')}</option>
              <option value="circle">{t('editor.cameraCircle')}</option>
              <option value="rectangle">{t('editor.cameraRectangle')}</option>
            </select>
          </label>
          <Slider label={t('editor.cameraX')} min={0} max={1 - width} step={0.01} value={x} disabled={disabled} onChange={(v) => placed({ x: v })} />
          <Slider label={t('editor.cameraY')} min={0} max={1 - height} step={0.01} value={y} disabled={disabled} onChange={(v) => placed({ y: v })} />
          <Slider label={t('editor.cameraWidth')} min={0.08} max={1 - x} step={0.01} value={width} disabled={disabled} onChange={(v) => placed({ width: v })} />
          <Slider label={t('editor.cameraHeight')} min={0.08} max={1 - y} step={0.01} value={height} disabled={disabled} onChange={(v) => placed({ height: v })} />
          <p className="video-editor__note">{t('editor.cameraCompositionHelp')}</p>
        </>
      ) : null}
    </section>
  );
}

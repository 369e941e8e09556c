// The "Appearance" panel: how the recorded pointer is drawn, and the camera's
// border and mirroring.
import { useI18n } from '../i18n';
import { changeCamera } from './cameraComposition';
import { changePointerStyle, cursorRestylable, interactionLayerOf, type PointerStyle } from './mouseEffects';
import { cameraInEffect } from './outputVersions';
import type { VideoEditProject, VideoInteractionEvent } from './types';

export type StylePanelProps = {
  project: VideoEditProject;
  events: readonly VideoInteractionEvent[];
  disabled: boolean;
  edit(change: (project: VideoEditProject) => VideoEditProject): unknown;
};

export function StylePanel({ project, events, disabled, edit }: StylePanelProps) {
  const { t } = useI18n();
  const layer = cursorRestylable(project, events) ? interactionLayerOf(project) : undefined;
  const camera = cameraInEffect(project);
  const style = (change: PointerStyle) => edit((p) => changePointerStyle(p, change));
  const cursorShown = layer?.visible === true && layer.cursorVisible === true;
  const color = typeof layer?.cursorColor === 'string' ? layer.cursorColor.slice(0, 7) : '#FFFFFF';

  return (
    <div className="video-editor__panel">
      {layer ? (
        <>
          <label className="video-editor__check">
            <input type="checkbox" checked={cursorShown} disabled={disabled} onChange={(e) => style({ visible: e.currentTarget.checked })} />
            {t('recording.showCursor')}
          </label>
          {cursorShown ? (
            <>
              <label className="video-editor__field">
                <span>{t('recording.cursorSize')}</span>
                <input
                  type="range"
                  min={0.5}
                  max={3}
                  step={0.1}
                  value={Number(layer.cursorSize)}
                  disabled={disabled}
                  onChange={(e) => style({ cursorSize: Number(e.currentTarget.value) })}
                />
              </label>
              <label className="video-editor__field">
                <span>{t('recording.cursorStyle')}</span>
                <input type="color" value={color.toLowerCase()} disabled={disabled} onChange={(e) => style({ cursorColor: e.currentTarget.value })} />
              </label>
              <label className="video-editor__check">
                <input type="checkbox" checked={layer.cursorShadow === true} disabled={disabled} onChange={(e) => style({ cursorShadow: e.currentTarget.checked })} />
                {t('recording.cursorShadow')}
              </label>
            </>
          ) : null}
        </>
      ) : null}
      {camera?.visible ? (
        <>
          <label className="video-editor__check">
            <input
              type="checkbox"
              checked={camera.borderVisible === true}
              disabled={disabled}
              onChange={(e) => edit((p) => changeCamera(p, { ...camera, borderVisible: e.currentTarget.checked }))}
            />
            {t('recording.cameraBorder')}
          </label>
          <label className="video-editor__check">
            <input
              type="checkbox"
              checked={camera.mirrored === true}
              disabled={disabled}
              onChange={(e) => edit((p) => changeCamera(p, { ...camera, mirrored: e.currentTarget.checked }))}
            />
            {t('recording.mirrorCamera')}
          </label>
          {camera.recordedPositions && camera.recordedPositions.length > 0 ? <p className="video-editor__note">{t('recording.cameraMovementHelp')}</p> : null}
        </>
      ) : null}
    </div>
  );
}

// The mouse-data banner and the "Media sources" switches under the header.
import { useI18n, type MessageKey } from '../i18n';
import { roleIncluded, toggleCamera } from './mediaSources';
import { needsMouseData, turnOffMouseEffects } from './mouseEffects';
import { cameraInEffect } from './outputVersions';
import type { AudioRole, VideoEditProject } from './types';

export const ROLE_LABELS: Record<AudioRole, MessageKey> = {
  system: 'editor.track.systemAudio',
  microphone: 'editor.track.microphoneAudio',
  mixed: 'editor.track.mixedAudio',
};

export type MediaSourcesProps = {
  project: VideoEditProject;
  interactionUnavailable: boolean;
  disabled: boolean;
  edit(change: (project: VideoEditProject) => VideoEditProject): unknown;
  onToggleRole(role: AudioRole): void;
};

export function MouseDataBanner({ project, interactionUnavailable, disabled, edit }: Omit<MediaSourcesProps, 'onToggleRole'>) {
  const { t } = useI18n();
  if (!needsMouseData(project, interactionUnavailable)) return null;
  return (
    <div className="video-editor__banner" role="alert">
      <span>{t('editor.interactionUnavailable')}</span>
      <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={disabled} onClick={() => edit(turnOffMouseEffects)}>
        {t('editor.disableInteractionEffects')}
      </button>
    </div>
  );
}

export function MediaSources({ project, disabled, edit, onToggleRole }: Omit<MediaSourcesProps, 'interactionUnavailable'>) {
  const { t } = useI18n();
  const camera = project.source.camera ? cameraInEffect(project) : null;
  return (
    <fieldset className="video-editor__sources">
      <legend>{t('editor.tracksHeading')}</legend>
      <label title={t('editor.trackAlwaysIncluded')}>
        <input type="checkbox" checked disabled readOnly />
        {t('editor.track.screenVideo')}
      </label>
      {camera ? (
        <label>
          <input type="checkbox" checked={camera.visible} disabled={disabled} onChange={() => edit(toggleCamera)} />
          {t('editor.track.cameraVideo')}
        </label>
      ) : null}
      {project.source.audioTracks.map((track) => (
        <label key={track.role}>
          <input type="checkbox" checked={roleIncluded(project, track.role)} disabled={disabled} onChange={() => onToggleRole(track.role)} />
          {t(ROLE_LABELS[track.role])}
        </label>
      ))}
    </fieldset>
  );
}

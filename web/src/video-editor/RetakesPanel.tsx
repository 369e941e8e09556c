// The retaken passages: each rejected range with a way to put its original
// material back next to the retake.
import { useI18n } from '../i18n';
import { canRestoreRange, restoreRange } from './clipEdits';
import { formatTime } from './timeFormat';
import type { RejectedRange, VideoEditProject } from './types';

export type RetakesPanelProps = {
  project: VideoEditProject;
  ranges: readonly RejectedRange[];
  disabled: boolean;
  edit(change: (project: VideoEditProject) => VideoEditProject): unknown;
};

export function RetakesPanel({ project, ranges, disabled, edit }: RetakesPanelProps) {
  const { t } = useI18n();
  return (
    <div className="video-editor__panel">
      <p className="video-editor__note">{t('editor.retakesHint')}</p>
      <ul className="video-editor__retakes">
        {ranges.map((range) => (
          <li key={range.id}>
            <span>{`${formatTime(range.startMs)} – ${formatTime(range.endMs)}`}</span>
            <button
              type="button"
              className="vl-btn vl-btn--secondary vl-btn--sm"
              disabled={disabled || !canRestoreRange(project, range)}
              onClick={() => edit((p) => restoreRange(p, range))}
            >
              {t('editor.restoreRetake')}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

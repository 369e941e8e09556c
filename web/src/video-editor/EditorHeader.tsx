// The editor's header, a drag region of the window: the title, the length and
// size of the output, the export actions and the delete button with its
// confirmation.
import { useRef } from 'react';
import { useI18n } from '../i18n';
import { ConfirmDialog, EditorIcon } from '../shared/widgets';
import { ExportMenu, type ExportMenuItem } from './ExportMenu';
import { previewLayout } from './previewLayout';
import { formatTime } from './timeFormat';
import { gifDurationAllowed, hasGifExport, hasMaterialsExport, type ExportFlows } from './useExportFlows';
import type { EditorRecordingClient } from './useEditorSession';
import type { VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';

export type EditorHeaderProps = {
  project: VideoEditProject;
  durationMs: number;
  editorClient: VideoEditorClient;
  recordingClient: EditorRecordingClient;
  exports: ExportFlows;
  /** An activity runs or a trim is dragged. */
  busy: boolean;
  /** Whether an activity (not a trim) runs; the confirmation is busy meanwhile. */
  activityRunning: boolean;
  /** False under the mouse-data banner or while narration audio is not ready. */
  exportAllowed: boolean;
  confirmingDelete: boolean;
  onConfirmingDelete(open: boolean): void;
  onDelete(): void;
};

export function EditorHeader({
  project,
  durationMs,
  editorClient,
  recordingClient,
  exports,
  busy,
  activityRunning,
  exportAllowed,
  confirmingDelete,
  onConfirmingDelete,
  onDelete,
}: EditorHeaderProps) {
  const { t } = useI18n();
  const deleteButton = useRef<HTMLButtonElement | null>(null);
  const { canvasWidth, canvasHeight } = previewLayout(project);
  const resolution = `${canvasWidth}×${canvasHeight}`;
  const total = project.source.durationMs;
  const meta =
    durationMs < total
      ? t('editor.quickMetaTrimmed', { duration: formatTime(durationMs), total: formatTime(total), resolution })
      : t('editor.quickMeta', { duration: formatTime(durationMs), resolution });
  const videoDisabled = busy || !exportAllowed;
  const gifFits = gifDurationAllowed(durationMs);

  const items: ExportMenuItem[] = [
    { id: 'video', label: t('editor.exportDirect'), disabled: videoDisabled, onSelect: (trigger) => void exports.exportVideo(trigger) },
  ];
  if (hasGifExport(editorClient)) {
    items.push({
      id: 'gif',
      label: t('editor.exportGifOption'),
      title: gifFits ? t('editor.gifExportHint') : t('editor.gifDurationLimit'),
      note: gifFits ? undefined : t('editor.gifDurationHint'),
      disabled: videoDisabled || !gifFits,
      onSelect: (trigger) => void exports.exportGif(trigger),
    });
  }
  if (hasMaterialsExport(recordingClient)) {
    items.push({
      id: 'materials',
      label: t('editor.exportAllMaterials'),
      disabled: busy,
      onSelect: (trigger) => void exports.exportMaterials(trigger),
    });
  }

  return (
    <header className="video-editor__header" data-drag-region="">
      <div className="video-editor__heading" data-drag-region="">
        <h1>{t('editor.quickTitle')}</h1>
        <p className="video-editor__meta">{meta}</p>
      </div>
      <div className="video-editor__header-actions">
        <button
          type="button"
          className="vl-btn vl-btn--primary vl-btn--sm"
          title={t('editor.exportShortcutHint')}
          aria-keyshortcuts="Control+Enter"
          disabled={videoDisabled}
          onClick={(event) => void exports.exportVideo(event.currentTarget)}
        >
          <EditorIcon name="download" />
          {t('editor.exportVideo')}
        </button>
        <ExportMenu items={items} disabled={busy} />
        <button
          type="button"
          ref={deleteButton}
          className="vl-btn vl-btn--danger vl-btn--sm"
          disabled={busy}
          onClick={() => onConfirmingDelete(true)}
        >
          <EditorIcon name="trash" />
          {t('editor.delete')}
        </button>
      </div>
      {confirmingDelete ? (
        <ConfirmDialog
          title={t('editor.deleteRecording')}
          message={t('editor.discardConfirm')}
          confirmLabel={t('editor.delete')}
          busy={activityRunning}
          restoreFocusRef={deleteButton}
          onConfirm={onDelete}
          onCancel={() => onConfirmingDelete(false)}
        />
      ) : null}
    </header>
  );
}

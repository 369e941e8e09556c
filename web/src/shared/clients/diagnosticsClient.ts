import { invoke } from '../bridge';
import { saveDialog } from '../shellDialog';
import { translateCurrent } from '../translateCurrent';
import type { DiagnosticsSummary } from '../types';

/** `droppedFrames` is null where the web view does not count dropped frames. */
export type EditorPlaybackSample = { durationMs: number; presentedFrames: number; droppedFrames: number | null };

export const diagnosticsClient = {
  summary: () => invoke<DiagnosticsSummary>('diagnostic_summary'),
  recordScreenshotToEditor: (durationMs: number) => invoke<null>('record_screenshot_to_editor', { durationMs }),
  recordEditorPlayback: ({ durationMs, presentedFrames, droppedFrames }: EditorPlaybackSample) =>
    invoke<null>('record_editor_playback', { durationMs, presentedFrames, droppedFrames }),
  chooseExportDestination: (defaultPath: string) =>
    saveDialog({
      title: translateCurrent('dialog.exportDiagnostics'),
      defaultPath,
      filters: [{ name: translateCurrent('dialog.jsonData'), extensions: ['json'] }],
    }),
  export: (destination: string) => invoke<null>('export_diagnostics', { destination }),
};

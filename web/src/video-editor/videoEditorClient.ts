// The video editor's native commands and dialogs, one operation each. Every
// command resolves with its JSON value or rejects with the CommandError the
// native side sent; nothing here retries or reshapes an answer.
import { Channel, convertMediaSrc, invoke } from '../shared/bridge';
import { saveDialog } from '../shared/shellDialog';
import { translateCurrent } from '../shared/translateCurrent';
import type {
  AudioRole,
  CaptionResult,
  ExportOutcome,
  VersionProgress,
  VideoAudioWaveform,
  VideoEditProject,
  VideoInteractionEvent,
} from './types';

export type CaptionLanguage = 'en-US' | 'zh-CN';

export type VideoEditorClient = {
  loadProject(sessionId: string): Promise<VideoEditProject>;
  saveProject(sessionId: string, project: VideoEditProject): Promise<VideoEditProject>;
  loadWaveform(sessionId: string, sampleCount: number): Promise<VideoAudioWaveform>;
  loadInteractionEvents?(sessionId: string): Promise<VideoInteractionEvent[]>;
  generateAutoFocus(sessionId: string, project: VideoEditProject, scale: number, followCursor: boolean): Promise<VideoEditProject>;
  exportProject(sessionId: string, project: VideoEditProject, destination: string, operationId: string | null): Promise<ExportOutcome>;
  exportGifProject?(sessionId: string, project: VideoEditProject, destination: string, operationId: string | null): Promise<ExportOutcome>;
  cancelExport(sessionId: string, operationId: string): Promise<void>;
  exportVersions(
    sessionId: string,
    operationId: string,
    project: VideoEditProject,
    destination: string,
    onProgress: (progress: VersionProgress) => void,
  ): Promise<ExportOutcome>;
  cancelVersionExport(sessionId: string, operationId: string): Promise<void>;
  generateCaptions(sessionId: string, operationId: string, project: VideoEditProject, language: CaptionLanguage, role: AudioRole | null): Promise<CaptionResult>;
  cancelCaptions(sessionId: string, operationId: string): Promise<void>;
  exportCaptions(sessionId: string, project: VideoEditProject, destination: string): Promise<void>;
  prepareNarration(sessionId: string, operationId: string, project: VideoEditProject): Promise<string>;
  cancelNarration(sessionId: string, operationId: string): Promise<void>;
  defaultExportName(): Promise<string>;
  defaultGifExportName?(): Promise<string>;
  chooseExportDestination(defaultPath: string): Promise<string | null>;
  chooseGifExportDestination?(defaultPath: string): Promise<string | null>;
  chooseVersionDestination(): Promise<string | null>;
  chooseCaptionDestination(): Promise<string | null>;
  videoSource(path: string): string;
};

const nothing = () => undefined;

export const videoEditorClient: VideoEditorClient = {
  loadProject: (sessionId) => invoke<VideoEditProject>('load_video_project', { sessionId }),
  saveProject: (sessionId, project) => invoke<VideoEditProject>('save_video_project', { sessionId, project }),
  loadWaveform: (sessionId, sampleCount) => invoke<VideoAudioWaveform>('load_video_audio_waveform', { sessionId, sampleCount }),
  loadInteractionEvents: (sessionId) => invoke<VideoInteractionEvent[]>('load_video_interaction_events', { sessionId }),
  generateAutoFocus: (sessionId, project, scale, followCursor) =>
    invoke<VideoEditProject>('generate_video_auto_focus', { sessionId, project, scale, followCursor }),
  exportProject: (sessionId, project, destination, operationId) =>
    invoke<ExportOutcome>('export_video_project', { sessionId, operationId: operationId ?? null, project, destination }),
  exportGifProject: (sessionId, project, destination, operationId) =>
    invoke<ExportOutcome>('export_video_project_gif', { sessionId, operationId: operationId ?? null, project, destination }),
  // Video and GIF exports register with the cancellable jobs of the versions export.
  cancelExport: (sessionId, operationId) => invoke<null>('cancel_video_versions', { sessionId, operationId }).then(nothing),
  exportVersions: (sessionId, operationId, project, destination, onProgress) => {
    const channel = new Channel<VersionProgress>(onProgress);
    return invoke<ExportOutcome>('export_video_versions', { sessionId, operationId, project, destination, onProgress: channel }).finally(() =>
      channel.close(),
    );
  },
  cancelVersionExport: (sessionId, operationId) => invoke<null>('cancel_video_versions', { sessionId, operationId }).then(nothing),
  generateCaptions: (sessionId, operationId, project, language, role) =>
    invoke<CaptionResult>('generate_video_captions', { sessionId, operationId, project, language, role }),
  cancelCaptions: (sessionId, operationId) => invoke<null>('cancel_video_captions', { sessionId, operationId }).then(nothing),
  exportCaptions: (sessionId, project, destination) => invoke<null>('export_video_captions', { sessionId, project, destination }).then(nothing),
  prepareNarration: (sessionId, operationId, project) => invoke<string>('prepare_video_narration', { sessionId, operationId, project }),
  cancelNarration: (sessionId, operationId) => invoke<null>('cancel_video_narration', { sessionId, operationId }).then(nothing),
  defaultExportName: () => invoke<string>('default_video_export_name'),
  defaultGifExportName: () => invoke<string>('default_gif_export_name'),
  chooseExportDestination: (defaultPath) =>
    saveDialog({
      title: translateCurrent('dialog.exportEditedVideo'),
      defaultPath,
      filters: [{ name: translateCurrent('dialog.mp4Video'), extensions: ['mp4'] }],
    }),
  chooseGifExportDestination: (defaultPath) =>
    saveDialog({
      title: translateCurrent('dialog.exportEditedGif'),
      defaultPath,
      filters: [{ name: translateCurrent('dialog.gifImage'), extensions: ['gif'] }],
    }),
  chooseVersionDestination: () => saveDialog({ title: translateCurrent('dialog.exportAllVersions'), defaultPath: 'Velmora-versions' }),
  chooseCaptionDestination: () =>
    saveDialog({
      title: translateCurrent('dialog.exportSrt'),
      defaultPath: 'Captions.srt',
      filters: [{ name: translateCurrent('dialog.srtFile'), extensions: ['srt'] }],
    }),
  videoSource: (path) => convertMediaSrc(path),
};

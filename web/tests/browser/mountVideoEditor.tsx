// Served by the dev server so a Chromium test can mount the video editor over
// the mocked bridge. The project's media is a small WebM served from the same
// origin, standing in for the shell's media scheme.
import { createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { invoke } from '../../src/shared/bridge';
import { installMockBridge, type MockBridge } from '../../src/shared/bridge.mock';
import VideoEditorApp from '../../src/video-editor/VideoEditorApp';
import { videoEditorClient } from '../../src/video-editor/videoEditorClient';
import '../../src/styles/global.css';

declare global {
  interface Window {
    __root?: Root;
    __bridge?: MockBridge;
    __saved: { revision: number; clips: unknown[] }[];
  }
}

export const MEDIA_URL = '/tests/fixtures/editor-10s.webm';

export async function mountVideoEditor({ project, markers = [] }: { project: Record<string, unknown>; markers?: unknown[] }) {
  window.__root?.unmount();
  window.__bridge?.uninstall();
  localStorage.clear();
  document.body.innerHTML = '<div id="host"></div>';
  window.__saved = [];
  window.__bridge = installMockBridge({
    label: 'history-editor-1',
    handlers: {
      load_video_project: () => project,
      save_video_project: (args) => {
        const saved = args.project as { revision: number; clips: unknown[] };
        window.__saved.push(saved);
        return saved;
      },
      load_video_audio_waveform: () => ({
        sourcePath: (project.source as { path: string }).path,
        sampleCount: 64,
        amplitudes: Array.from({ length: 64 }, (_, i) => (i % 8) / 8),
      }),
      recording_markers: () => markers,
      recording_rejected_ranges: () => [],
    },
  });
  const recordingClient = {
    recordingMarkers: (sessionId: string) => invoke('recording_markers', { sessionId }),
    recordingRejectedRanges: (sessionId: string) => invoke('recording_rejected_ranges', { sessionId }),
    discardRecording: () => Promise.resolve(null),
    closeRecordingWindow: () => Promise.resolve(null),
  };
  const editorClient = { ...videoEditorClient, videoSource: () => MEDIA_URL };
  const sessionId = (project.source as { sessionId: string }).sessionId;
  window.__root = createRoot(document.getElementById('host')!);
  window.__root.render(createElement(VideoEditorApp, { recording: { sessionId }, recordingClient, editorClient }));
}

// The video editor view that hosts open a recording in. Until the editor
// itself lands this is a stand-in with the same inputs: it names the session
// it was given, so hosts can be built and tested against the final interface.
import type { recordingClient as defaultRecordingClient } from '../shared/clients';
import type { VideoEditorClient } from './videoEditorClient';

export type VideoEditorAppProps = {
  recording: { sessionId: string };
  recordingClient: typeof defaultRecordingClient;
  editorClient: VideoEditorClient;
};

export default function VideoEditorApp({ recording }: VideoEditorAppProps) {
  return <main className="video-editor-standin" data-video-session={recording.sessionId} />;
}

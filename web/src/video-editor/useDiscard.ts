// Deleting the recording from the editor: the recording, its draft, then the
// window. The editor stays claimed afterwards, since nothing may be saved or
// exported for a recording that no longer exists.
import { useCallback, useState } from 'react';
import { translateCurrent } from '../shared/translateCurrent';
import { removeDraft } from './drafts';
import { failureMessage } from './editorErrors';
import type { Activity, EditorRecordingClient } from './useEditorSession';

export type DiscardOptions = {
  sessionId: string;
  recordingClient: EditorRecordingClient;
  begin(activity: Activity): boolean;
  end(): void;
};

export function useDiscard({ sessionId, recordingClient, begin, end }: DiscardOptions) {
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  /** Resolves true once the recording is gone. */
  const discard = useCallback(async (): Promise<boolean> => {
    if (!begin('discard')) return false;
    setStatus(null);
    setError(null);
    try {
      await recordingClient.discardRecording(sessionId);
    } catch (failure) {
      end();
      setError(failureMessage(failure));
      return false;
    }
    removeDraft(sessionId);
    try {
      await recordingClient.closeRecordingWindow();
    } catch {
      setStatus(translateCurrent('editor.discarded'));
      setError(translateCurrent('editor.discardCloseError'));
    }
    return true;
  }, [sessionId, recordingClient, begin, end]);

  return { discard, status, error };
}

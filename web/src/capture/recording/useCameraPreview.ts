// The camera preview that this page's recording panel and selection preview
// share: open while it is wanted, closed when the page goes.
import { useEffect, useLayoutEffect, useState } from 'react';
import { CameraPreviewSession } from './cameraPreviewSession';

export type CameraPreviewOptions = {
  /** Record mode with the camera chosen and allowed, while the recording is set up or counts down. */
  wanted: boolean;
  deviceId: string | null;
};

export function useCameraPreview({ wanted, deviceId }: CameraPreviewOptions): CameraPreviewSession {
  const [session] = useState(() => new CameraPreviewSession());
  useEffect(() => () => session.configure(false, null), [session]);
  // Before the previews' own effects, so they open against the current state.
  useLayoutEffect(() => {
    session.configure(wanted, deviceId);
  }, [session, wanted, deviceId]);
  return session;
}

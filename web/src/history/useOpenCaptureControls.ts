// The empty library's button that opens the capture controls: one request at
// a time, and a notice when it failed.
import { useState } from 'react';

export function useOpenCaptureControls(openCaptureControls: () => Promise<unknown>, alive: { readonly current: boolean }) {
  const [opening, setOpening] = useState(false);
  const [failed, setFailed] = useState(false);
  const open = () => {
    if (opening) return;
    setOpening(true);
    setFailed(false);
    openCaptureControls().then(
      () => {
        if (alive.current) setOpening(false);
      },
      () => {
        if (!alive.current) return;
        setOpening(false);
        setFailed(true);
      },
    );
  };
  return { opening, failed, open };
}

// Whether this machine can edit HDR and show it live, asked once per editor.
import { useEffect, useState } from 'react';
import type { HdrClient } from '../annotations/hdr/hdrClient';

export function useHdrSupport(hdr: HdrClient) {
  const [available, setAvailable] = useState(false);
  const [canvasAvailable, setCanvasAvailable] = useState(false);
  useEffect(() => {
    let live = true;
    void hdr.isSupported().then((ok) => live && setAvailable(ok));
    void hdr.isCanvasSupported().then((ok) => live && setCanvasAvailable(ok));
    return () => {
      live = false;
    };
  }, [hdr]);
  return { available, canvasAvailable };
}

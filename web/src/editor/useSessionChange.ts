// Notices when the host hands the editor a new capture session (or a new
// source file) for the same editor.
import { useEffect, useRef } from 'react';
import type { CapturedImageResult } from '../annotations';

/** Calls `onChange` after a render whose `image` belongs to another session or source than the last one. */
export function useSessionChange(image: CapturedImageResult, sourceUrl: string, onChange: () => void) {
  const lastImage = useRef(image);
  useEffect(() => {
    if (lastImage.current === image) return;
    const previous = lastImage.current;
    lastImage.current = image;
    if (previous.sessionId === image.sessionId && previous.sourcePath === image.sourcePath) return;
    onChange();
    // Only a new image or source is a change; `onChange` is read from the render that brought it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [image, sourceUrl]);
}

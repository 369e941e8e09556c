// A live capture waits for the selection's confirm flash to end, so the flash
// is not in the image: at most 400 ms, and not at all when no selection is drawn.
import { useCallback, useRef } from 'react';

const FLASH_LIMIT_MS = 400;

export function useFlashWait() {
  const waiter = useRef<(() => void) | null>(null);

  const wait = useCallback(
    () =>
      new Promise<void>((resolve) => {
        const timer = setTimeout(done, FLASH_LIMIT_MS);
        function done() {
          clearTimeout(timer);
          waiter.current = null;
          resolve();
        }
        waiter.current = done;
        if (!document.querySelector('.capture-selection')) done();
      }),
    [],
  );
  /** The flash's animation ended. */
  const ended = useCallback(() => waiter.current?.(), []);

  return { wait, ended };
}

import { useContext, useEffect } from 'react';
import { windowClient } from '../clients';
import { pageIsDark } from './appearance';
import { readWindowBootstrap } from './bootstrap';
import { SettingsReadyContext } from './settingsReady';

const ATTEMPTS = 3;
const RETRY_DELAY_MS = 100;

function imagesDecoded(): Promise<void> {
  const decodes = Array.from(document.images, (image) =>
    typeof image.decode === 'function' ? image.decode().catch(() => {}) : Promise.resolve(),
  );
  return Promise.all(decodes).then(() => {});
}

/**
 * Tells the native side that this interactive window has painted its first
 * meaningful content, so that it is shown only now and never blank.
 *
 * @param ready the view's own condition for that content being on screen
 * @param waitForImages also wait until every image of the document has decoded
 *
 * Sends nothing in windows without a bootstrap. A failed report is retried
 * twice, 100 ms apart; after that the native side's own time limit shows the
 * window. A change of either condition starts a fresh series.
 */
export function useWindowReady(ready: boolean, waitForImages = false): void {
  const settingsReady = useContext(SettingsReadyContext);

  useEffect(() => {
    if (!ready || !settingsReady) return;
    const bootstrap = readWindowBootstrap();
    if (!bootstrap) return;

    let cancelled = false;
    let retry: ReturnType<typeof setTimeout> | undefined;

    const attempt = (number: number) => {
      if (cancelled) return;
      // Reading the box forces the layout the first frame needs.
      document.documentElement.getBoundingClientRect();
      windowClient.interactiveWindowReady(bootstrap.token, pageIsDark()).catch(() => {
        if (cancelled || number >= ATTEMPTS) return;
        retry = setTimeout(() => attempt(number + 1), RETRY_DELAY_MS);
      });
    };

    if (waitForImages) void imagesDecoded().then(() => attempt(1));
    else attempt(1);

    return () => {
      cancelled = true;
      clearTimeout(retry);
    };
  }, [ready, settingsReady, waitForImages]);
}

// Codes found in the capture, asked for a moment after the editor shows and
// kept per session until the user dismisses them.
import { useEffect, useState } from 'react';
import type { QrClient, QrResult } from './qrClient';

const QR_DELAY_MS = 180;

/**
 * Asks `client` for the codes in session `sessionId`, not while `suspended`
 * (the host is busy with the capture). Answers the results to show, or null.
 */
export function useQrDetection(client: QrClient | undefined, sessionId: string, suspended: boolean) {
  const [found, setFound] = useState<{ session: string; results: QrResult[] } | null>(null);
  const [dismissed, setDismissed] = useState(false);
  useEffect(() => {
    if (!client || suspended) return;
    const session = sessionId;
    let live = true;
    const timer = setTimeout(() => {
      client.recognize(session).then(
        (results) => live && setFound({ session, results: Array.isArray(results) ? results : [] }),
        () => live && setFound({ session, results: [] }),
      );
    }, QR_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [client, sessionId, suspended]);
  useEffect(() => setDismissed(false), [sessionId]);
  const shown = !dismissed && found && found.session === sessionId && found.results.length > 0 ? found.results : null;
  return { results: shown, dismiss: () => setDismissed(true) };
}

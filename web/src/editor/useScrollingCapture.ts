// The scrolling capture the host can start from an untouched region capture:
// whether it is offered, and starting it with its errors shown in the editor.
import type { CapturedImageResult, Rect } from '../annotations';
import { normalizeCommandError } from '../shared/commandError';
import { sameJson } from './sameJson';

const SCROLL_MIN_POINTS = 120;

export type ScrollingCaptureOptions = {
  start: (() => Promise<void>) | undefined;
  /** The host's capture, and the image the editor shows now (a crop or rotation changes it). */
  captured: CapturedImageResult;
  shown: CapturedImageResult;
  cropDraft: Rect | null;
  /** Why the session cannot take one, in the person's words: the control is shown disabled with it. */
  unavailable: string | undefined;
  busy: boolean;
  setHostBusy: (busy: boolean) => void;
  setError: (message: string | null) => void;
};

export function useScrollingCapture({ start, captured, shown: image, cropDraft, unavailable, busy, setHostBusy, setError }: ScrollingCaptureOptions) {
  const offered =
    Boolean(start) && image.target.kind === 'region' && image.sessionId === captured.sessionId && image.widthPixels === captured.widthPixels && image.heightPixels === captured.heightPixels && sameJson(image.target.rectPoints, captured.target.rectPoints) && cropDraft === null;
  const tooShort = image.target.rectPoints.height < SCROLL_MIN_POINTS;
  const startScroll = async () => {
    if (!start || busy || unavailable) return;
    setHostBusy(true);
    setError(null);
    try {
      await start();
    } catch (e) {
      setError(normalizeCommandError(e).message);
    } finally {
      setHostBusy(false);
    }
  };
  return { offered, tooShort, unavailable, start: startScroll };
}

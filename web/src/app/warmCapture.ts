import { windowClient } from '../shared/clients';
import { loadCaptureOverlay } from './views';

const ROUTE_PREFIX = 'index.html?view=capture&';
const ROUTE_LIMIT = 16_384;

let activation: Promise<string> | null = null;

/**
 * The capture route that takes this prewarmed window over. Created once per
 * page, so the two hand-over commands are sent at most once. The overlay module
 * is fetched first so that the capture renders without a fetch.
 */
export function activateWarmCapture(): Promise<string> {
  activation ??= (async () => {
    await loadCaptureOverlay();
    const route: unknown = await windowClient.captureWarmReady();
    if (typeof route !== 'string' || !route.startsWith(ROUTE_PREFIX) || route.length > ROUTE_LIMIT) {
      throw new Error('invalid-capture-route');
    }
    await windowClient.captureWarmBound();
    return route;
  })();
  return activation;
}

// How the overlay names a screen so that the person finds it in the desktop's
// share dialog: its output name and size. Xwayland's own names (XWAYLAND0 and
// on) are not the ones the desktop shows, so then only the size is given.
import type { DisplayInfo } from '../types';

export function screenName(display: DisplayInfo): string {
  const size = `${display.pixelSize.width}×${display.pixelSize.height}`;
  return display.id.startsWith('XWAYLAND') ? size : `${display.id} (${size})`;
}

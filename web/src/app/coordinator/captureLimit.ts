// Whether the running session lets the screen be captured, and if not, what
// the coordinator tells the person: why, and what to do instead.
import type { MessageKey } from '../../i18n';
import type { DesktopCapabilities } from '../../shared/types';

export type CaptureLimit = {
  /** The page's explanation, with what to do instead. */
  description: MessageKey;
  /** The screen row's short reason. */
  row: MessageKey;
};

/** None while the capabilities are unknown or the screen can be captured. */
export function captureLimit(capabilities: DesktopCapabilities | null): CaptureLimit | null {
  if (!capabilities || capabilities.screenshot) return null;
  if (capabilities.session === 'wayland') {
    return { description: 'coordinator.waylandDescription', row: 'coordinator.waylandScreenRow' };
  }
  return { description: 'coordinator.sessionUnavailableDescription', row: 'coordinator.sessionUnavailableRow' };
}

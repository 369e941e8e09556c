// Whether the running session lets the screen be captured and recorded, and
// if not, what the coordinator tells the person: why, and what to do instead.
import type { MessageKey } from '../../i18n';
import type { DesktopCapabilities } from '../../shared/types';

export type CaptureLimit = {
  /** The page's explanation, with what to do instead. */
  description: MessageKey;
  /** The screen row's short reason. */
  row: MessageKey;
  /** Screenshots still work; only recording is held back. */
  screenshots: boolean;
};

/** None while the capabilities are unknown or the screen can be captured and recorded. */
export function captureLimit(capabilities: DesktopCapabilities | null): CaptureLimit | null {
  if (!capabilities || (capabilities.screenshot && capabilities.recording)) return null;
  const wayland = capabilities.session === 'wayland';
  if (capabilities.screenshot) {
    // A session without a word for why offers its screenshots as it is.
    if (!wayland) return null;
    return { description: 'coordinator.waylandRecordingDescription', row: 'coordinator.waylandRecordingRow', screenshots: true };
  }
  if (wayland) return { description: 'coordinator.waylandDescription', row: 'coordinator.waylandScreenRow', screenshots: false };
  return { description: 'coordinator.sessionUnavailableDescription', row: 'coordinator.sessionUnavailableRow', screenshots: false };
}

import type { Translate } from '../../i18n';
import { formatRecordingDuration } from '../../shared/format';

/** "02:05 · 3 recoverable segments"; the duration is known only after recovery when none was recorded. */
export function recoverySummary(t: Translate, activeDurationMs: number, recoverableSegmentCount: number): string {
  const duration = activeDurationMs > 0 ? formatRecordingDuration(activeDurationMs) : t('recovery.durationPending');
  return t(recoverableSegmentCount === 1 ? 'recovery.segment' : 'recovery.segments', {
    duration,
    count: recoverableSegmentCount,
  });
}

// The page's one error line, chosen from its sources by precedence, with what
// the user can do about it: give up a still screen that failed for the live
// screen, or, for a repeat launch whose region is gone, how to go on. It is
// placed clear of the selection's resize handles and below the fixed controls
// (errorPlacement), measured whenever its size changes.
import type { CSSProperties, ReactElement } from 'react';
import { useI18n, type MessageKey, type Translate } from '../../i18n';
import type { PixelSize, Rect } from '../types';
import { useMeasuredPlacement } from '../useMeasuredPlacement';
import { placeOverlayError } from './errorPlacement';
import type { Workflow } from './overlayRules';

const REPEAT_ISSUE_KEYS: Record<string, MessageKey> = {
  missing: 'capture.repeatIssue.missing',
  displayDisconnected: 'capture.repeatIssue.displayDisconnected',
  displayChanged: 'capture.repeatIssue.displayChanged',
  regionInvalid: 'capture.repeatIssue.regionInvalid',
};

/** What a repeat launch found wrong with the region it repeats, in words. */
export function repeatIssueText(t: Translate, issue: string | null): string | null {
  return issue ? t(REPEAT_ISSUE_KEYS[issue] ?? 'capture.repeatIssue.regionInvalid') : null;
}

export type PageErrors = {
  selection: string | null;
  recording: string | null;
  /** A failed settings save. */
  save: string | null;
  scroll: string | null;
  frozen: string | null;
  repeat: string | null;
};

/** The error the page shows: the first that applies; an open panel shows the recording's and the save's itself. */
export function pageError(errors: PageErrors, at: { workflow: Workflow; panelOpen: boolean; scrolling: boolean }): string | null {
  return (
    errors.selection ??
    (at.workflow === 'recording' && !at.panelOpen ? errors.recording : null) ??
    (!at.panelOpen ? errors.save : null) ??
    errors.scroll ??
    (!at.scrolling ? errors.frozen : null) ??
    errors.repeat
  );
}

type Props = {
  text: string;
  /** The still screen's error, when the launch asked for one: the live screen is offered instead. */
  frozenError: string | null;
  repeatError: string | null;
  capturing: boolean;
  onUseLiveScreen: () => void;
  /** The selection in page points, whose handles the box keeps clear of. */
  selection: Rect | null;
  page: PixelSize;
  /** Where the fixed controls at the top end, in page points; null while none show. */
  controlsBottom: number | null;
};

function usePlacement(selection: Rect | null, page: PixelSize, controlsBottom: number | null) {
  const { x, y, width, height } = selection ?? { x: 0, y: 0, width: 0, height: 0 };
  const selected = selection !== null;
  const { box, at } = useMeasuredPlacement<HTMLDivElement>(
    (size) => placeOverlayError(size, page, selected ? { x, y, width, height } : null, controlsBottom),
    [selected, x, y, width, height, page.width, page.height, controlsBottom],
  );
  const style: CSSProperties | undefined = at ? { left: at.x, top: at.y, transform: 'none' } : undefined;
  return { box, style };
}

export function OverlayError({
  text,
  frozenError,
  repeatError,
  capturing,
  onUseLiveScreen,
  selection,
  page,
  controlsBottom,
}: Props): ReactElement {
  const { t } = useI18n();
  const { box, style } = usePlacement(selection, page, controlsBottom);
  return (
    <div ref={box} className="capture-overlay__error" role="alert" style={style}>
      <p>{text}</p>
      {frozenError && text === frozenError ? (
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={capturing} onClick={onUseLiveScreen}>
          {t('capture.freezeUseLive')}
        </button>
      ) : null}
      {repeatError && text === repeatError ? <p>{t('capture.repeatRecovery')}</p> : null}
    </div>
  );
}

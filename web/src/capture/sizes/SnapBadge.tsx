import type { ReactElement } from 'react';

/** One badge row (22 points) and the gap to the next. */
const ROW = 28;

/**
 * What a resize snapped to, on a row of its own: the size label takes the row
 * just above the selection (or, near the top of the screen, the first row
 * inside it), so the badge goes one row higher, or inside below the label when
 * that row would leave the screen. Sharing the label's row, the two overlapped
 * on any selection narrower than both.
 */
export function SnapBadge({ text, hint, selectionTop }: { text: string; hint: string; selectionTop: number }): ReactElement {
  const placement = selectionTop >= 2 * ROW + 4 ? 'above' : 'inside';
  return (
    <div className="capture-selection__snap" role="status" data-placement={placement}>
      <span>{text}</span>
      <span>{hint}</span>
    </div>
  );
}

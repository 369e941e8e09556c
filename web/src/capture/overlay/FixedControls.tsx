// The controls fixed at the top of the page, below a menu bar: the mode hint,
// moved aside when the pointer comes near, and the bar under a free region.
// Where they end is told whenever it changes, so the error box keeps below.
import { useLayoutEffect, useRef, type ComponentProps, type ReactElement } from 'react';
import { useLatest } from '../useLatest';
import type { HintPlacement, Workflow } from './overlayRules';
import { SelectionActionBar } from './SelectionActionBar';

type Props = {
  top: number;
  /** The hint's words, or null while it is not shown. */
  hint: string | null;
  placement: HintPlacement;
  workflow: Workflow;
  /** The bar under a free region, or null while it is not shown. */
  actionBar: ComponentProps<typeof SelectionActionBar> | null;
  /** Their bottom in page points, or null while nothing shows. */
  onBottomChange: (bottom: number | null) => void;
};

// Told again whenever the box resizes or moves to a new top.
function useBottom(onBottomChange: (bottom: number | null) => void, top: number) {
  const box = useRef<HTMLDivElement | null>(null);
  const report = useLatest(onBottomChange);
  useLayoutEffect(() => {
    const node = box.current;
    if (!node) return;
    const update = () => report.current(node.offsetHeight > 0 ? node.offsetTop + node.offsetHeight : null);
    update();
    const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(update) : null;
    resized?.observe(node);
    return () => resized?.disconnect();
  }, [top, report]);
  return box;
}

export function FixedControls({ top, hint, placement, workflow, actionBar, onBottomChange }: Props): ReactElement {
  const box = useBottom(onBottomChange, top);
  return (
    <div ref={box} className="capture-fixed-controls" style={{ top }}>
      {hint !== null ? (
        <div className={`capture-overlay__hint capture-overlay__hint--${placement}`} role="status">
          <span className="capture-overlay__hint-dot" data-workflow={workflow} aria-hidden="true" />
          <span>{hint}</span>
        </div>
      ) : null}
      {actionBar ? <SelectionActionBar {...actionBar} /> : null}
    </div>
  );
}

// The controls fixed at the top of the page, below a menu bar: the mode hint,
// moved aside when the pointer comes near, and the bar under a free region.
import type { ComponentProps, ReactElement } from 'react';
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
};

export function FixedControls({ top, hint, placement, workflow, actionBar }: Props): ReactElement {
  return (
    <div className="capture-fixed-controls" style={{ top }}>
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

const EDGE_MARGIN = 16;
const GAP = 8;
const FALLBACK_WIDTH = 280;

function measured(value: string): number | null {
  const parsed = Number.parseFloat(value);
  return Number.isFinite(parsed) ? parsed : null;
}

/**
 * Places the `::after` tooltip bubble of `element` inside the window and
 * stores the place as `--vl-tooltip-left` and `--vl-tooltip-top`, in pixels
 * from the element's own top left corner. A bubble that cannot be measured yet
 * (not laid out, no content) is placed as if it were 280 px wide and flat.
 */
export function positionDetailTooltip(element: HTMLElement): void {
  const box = element.getBoundingClientRect();
  const bubble = getComputedStyle(element, '::after');
  const windowWidth = window.innerWidth;
  const windowHeight = window.innerHeight;

  const readWidth = measured(bubble.width);
  const width = readWidth && readWidth > 0 ? readWidth : Math.min(FALLBACK_WIDTH, windowWidth - 2 * EDGE_MARGIN);
  const height = measured(bubble.height) ?? 0;

  const left = Math.max(EDGE_MARGIN, Math.min(box.left + box.width / 2 - width / 2, windowWidth - width - EDGE_MARGIN));
  element.style.setProperty('--vl-tooltip-left', `${left - box.left}px`);

  // A toolbar placed below its content shows its tooltips above; inside the
  // annotation tool options the placement word itself names the side.
  const placement = element.closest('[data-placement]')?.getAttribute('data-placement');
  const insideToolOptions = element.closest('.annotation-tool-options') !== null;
  const asksAbove = placement === (insideToolOptions ? 'above' : 'below');
  const noRoomBelow = box.bottom + height + GAP > windowHeight - GAP;
  const above = box.top - height - GAP;
  const chosen = (asksAbove || noRoomBelow) && above >= GAP ? above : box.bottom + GAP;
  const top = Math.max(GAP, Math.min(chosen, windowHeight - height - GAP));
  element.style.setProperty('--vl-tooltip-top', `${top - box.top}px`);
}

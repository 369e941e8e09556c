// Tooltip placement for the editor's controls, run as the pointer or focus
// reaches one.
import { positionDetailTooltip } from '../shared/widgets';

/** Places the tooltip of the outermost element with one, so nested tooltips show only once. */
export function placeTooltip(target: EventTarget) {
  let element = target instanceof Element ? target.closest<HTMLElement>('[data-tooltip]') : null;
  while (element?.parentElement?.closest('[data-tooltip]')) element = element.parentElement.closest<HTMLElement>('[data-tooltip]');
  if (element) positionDetailTooltip(element);
}

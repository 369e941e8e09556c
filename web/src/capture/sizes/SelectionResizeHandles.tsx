import type { ReactElement } from 'react';
import { EDGES, HANDLES, type Handle } from './SelectionResizeTargets';
import './sizes.css';

const HANDLE_NAMES = new Set<string>(HANDLES);

/** The handle named by the element or its nearest ancestor carrying `data-selection-resize-handle`. */
export function handleFromTarget(element: EventTarget | null): Handle | null {
  if (!(element instanceof Element)) return null;
  const carrier = element.closest('[data-selection-resize-handle]');
  const name = carrier?.getAttribute('data-selection-resize-handle') ?? null;
  return name !== null && HANDLE_NAMES.has(name) ? (name as Handle) : null;
}

/**
 * Invisible edge strips and round handles of a selection. They are buttons for
 * hit testing only: pointer presses reach the surface, which reads the handle
 * from the attribute, so none of them takes focus or speaks to assistive tools.
 */
export function SelectionResizeHandles({ label }: { label: (handle: Handle) => string }): ReactElement {
  return (
    <>
      {EDGES.map((edge) => (
        <button
          key={`edge-${edge}`}
          type="button"
          tabIndex={-1}
          aria-hidden="true"
          aria-label={label(edge)}
          className={`capture-resize-edge capture-resize-edge--${edge}`}
          data-selection-resize-handle={edge}
        />
      ))}
      {HANDLES.map((handle) => (
        <button
          key={handle}
          type="button"
          tabIndex={-1}
          aria-hidden="true"
          aria-label={label(handle)}
          className={`resize-handle resize-handle--${handle}`}
          data-selection-resize-handle={handle}
        />
      ))}
    </>
  );
}

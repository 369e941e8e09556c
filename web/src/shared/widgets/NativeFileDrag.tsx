import { useRef, type DragEvent, type FocusEvent, type MouseEvent, type PointerEvent, type ReactNode } from 'react';
import type { ApplicationDragOrigin } from '../types';
import { positionDetailTooltip } from './positionDetailTooltip';

// Below this straight-line distance a press is still a click.
const DRAG_THRESHOLD_PX = 5;

export type NativeFileDragProps = {
  label: string;
  title?: string;
  description?: string;
  disabled?: boolean;
  className?: string;
  children?: ReactNode;
  /** Called once per press that turns into a drag; the owner starts its drag command with the origin. */
  onDrag: (origin: ApplicationDragOrigin) => void;
  /** Activation that did not end a drag, from a pointer or the keyboard. */
  onClick?: () => void;
};

type Press = { x: number; y: number; pointerId: number };

/** A button that is clicked like any button and, dragged, hands the pointer-down origin to its owner. */
export function NativeFileDrag({
  label,
  title,
  description,
  disabled = false,
  className = 'vl-icon-btn',
  children,
  onDrag,
  onClick,
}: NativeFileDragProps) {
  const press = useRef<Press | null>(null);
  const dragged = useRef(false);

  const forget = () => {
    press.current = null;
  };

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0 || event.pointerType === 'touch' || disabled) return;
    press.current = { x: event.clientX, y: event.clientY, pointerId: event.pointerId };
    dragged.current = false;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; its moves stop anyway.
    }
    event.stopPropagation();
  };

  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const start = press.current;
    if (!start || event.pointerId !== start.pointerId || (event.buttons & 1) === 0 || disabled) return;
    if (Math.hypot(event.clientX - start.x, event.clientY - start.y) < DRAG_THRESHOLD_PX) return;
    // Forgotten before the call, so one press can never report two drags.
    press.current = null;
    dragged.current = true;
    try {
      event.currentTarget.releasePointerCapture(event.pointerId);
    } catch {
      // Capture already ended with the pointer.
    }
    event.preventDefault();
    event.stopPropagation();
    onDrag({ schemaVersion: 1, x: start.x, y: start.y, viewportWidth: window.innerWidth, viewportHeight: window.innerHeight });
  };

  const onButtonClick = (event: MouseEvent<HTMLButtonElement>) => {
    // The release that ends a native drag is not a click; keyboard activation
    // (detail 0) always is.
    if (dragged.current && event.detail !== 0) {
      dragged.current = false;
      event.preventDefault();
      return;
    }
    dragged.current = false;
    onClick?.();
  };

  const showDetail = (event: PointerEvent<HTMLButtonElement> | FocusEvent<HTMLButtonElement>) => {
    positionDetailTooltip(event.currentTarget);
  };

  const tooltip = description
    ? {
        'aria-description': description,
        'data-tooltip': title ?? description,
        'data-detail-tooltip': 'true',
        onPointerEnter: showDetail,
        onFocus: showDetail,
      }
    : { title: title ?? label };

  return (
    <button
      type="button"
      className={className}
      aria-label={label}
      disabled={disabled}
      data-native-file-drag="true"
      {...tooltip}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={forget}
      onPointerCancel={forget}
      onLostPointerCapture={forget}
      onBlur={forget}
      onDragStart={(event: DragEvent<HTMLButtonElement>) => event.preventDefault()}
      onClick={onButtonClick}
    >
      {children}
    </button>
  );
}

import type { ReactElement } from 'react';
import type { DimensionUnit } from '../../shared/types';
import type { Point, Rect } from '../types';
import {
  formatDimension,
  pixelsInUnit,
  ratioBadge,
  unitLabel,
  type Handle,
  type ResolutionTarget,
} from './SelectionResizeTargets';
import './sizes.css';

type Props = {
  targets: readonly ResolutionTarget[];
  /** The display's origin: guides are drawn relative to it. */
  origin: Point;
  bounds: Rect;
  currentRect: Rect;
  handle: Handle;
  unit: DimensionUnit;
  scaleFactor: number;
};

function active(target: ResolutionTarget, rect: Rect): boolean {
  return target.axis === 'x'
    ? Math.abs(target.rect.x - rect.x) <= 0.5 && Math.abs(target.rect.width - rect.width) <= 0.5
    : Math.abs(target.rect.y - rect.y) <= 0.5 && Math.abs(target.rect.height - rect.height) <= 0.5;
}

export function ResolutionGuides({ targets, origin, bounds, currentRect, handle, unit, scaleFactor }: Props): ReactElement {
  const rightSide = handle.endsWith('East') || handle === 'east';
  const bottomSide = handle.startsWith('south');
  const activeX = targets.find((t) => t.axis === 'x' && active(t, currentRect));
  const activeY = targets.find((t) => t.axis === 'y' && active(t, currentRect));
  const label = (t: ResolutionTarget) => `${formatDimension(pixelsInUnit(t.pixels, unit, scaleFactor))} ${unitLabel(unit)}`;
  return (
    <>
      {targets.map((target, index) => {
        const isActive = target === activeX || target === activeY;
        const vertical = target.axis === 'x';
        const x = target.point.x - origin.x;
        const y = target.point.y - origin.y;
        const style = vertical
          ? { left: x, top: bounds.y - origin.y, height: bounds.height }
          : { top: y, left: bounds.x - origin.x, width: bounds.width };
        const labelStyle = vertical
          ? { top: y - (bounds.y - origin.y) + (index % 2 === 0 ? -12 : 12) }
          : {};
        return (
          <div
            key={`${target.axis}-${target.pixels}`}
            className={`capture-resolution-guide capture-resolution-guide--${vertical ? 'vertical' : 'horizontal'}`}
            data-axis={target.axis}
            data-handle={handle}
            data-testid={`selection-resolution-guide-${target.axis}-${target.pixels}`}
            data-active={isActive ? 'true' : undefined}
            style={style}
          >
            <span
              className={`capture-resolution-guide__label${
                vertical && rightSide ? ' capture-resolution-guide__label--before' : ''
              }${!vertical && bottomSide ? ' capture-resolution-guide__label--above' : ''}`}
              style={labelStyle}
            >
              {label(target)}
            </span>
          </div>
        );
      })}
      {activeX && activeY ? (
        <div
          className="capture-resolution-ratio"
          style={{ left: activeX.point.x - origin.x, top: activeY.point.y - origin.y }}
        >
          {ratioBadge(activeX.pixels, activeY.pixels)}
        </div>
      ) : null}
    </>
  );
}

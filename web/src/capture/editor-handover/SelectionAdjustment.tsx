// The overlay's own selection widgets, shown inside the annotation editor while
// a freshly captured region can still be moved and resized. Gestures go back
// to the overlay's selection through the provisional selection's controller,
// which re-captures the region when a gesture ends.
import { useRef, type PointerEvent as ReactPointerEvent, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { DimensionUnit } from '../../shared/types';
import { ResolutionGuides } from '../sizes/ResolutionGuides';
import { SelectionResizeHandles, handleFromTarget } from '../sizes/SelectionResizeHandles';
import { SnapBadge } from '../sizes/SnapBadge';
import { snapText, type Handle, type ResolutionTarget, type SizePreset, type Snap } from '../sizes/SelectionResizeTargets';
import { SelectionSizePopover } from '../sizes/SelectionSizePopover';
import type { PixelSize, Point, Rect } from '../types';
import { useNudgeKeys } from './useNudgeKeys';
import './adjustment.css';

/** The overlay's selection while it is adjusted in the editor; points relative to the display. */
export type ProvisionalSelection = {
  rect: Rect;
  previewOwner: 'frozen-display' | 'editor';
  interaction: 'moving' | 'resizing' | 'idle';
  resizeHandle?: Handle | undefined;
  resizeTargets: ResolutionTarget[];
  sizePresets: SizePreset[];
  snap: Snap | null;
  setSize: (size: PixelSize) => boolean;
  start: (point: Point, pointerId: number, handle?: Handle) => void;
  update: (point: Point, pointerId: number, force: boolean) => void;
  finish: (point: Point, pointerId: number, force: boolean) => void;
  cancel: (pointerId: number) => void;
  /** Moves the region by whole pixels (the arrow keys). */
  nudge: (deltaPixels: Point) => void;
};

type Props = {
  selection: ProvisionalSelection;
  /** The display's size in points; the page covers exactly that display. */
  displaySize: PixelSize;
  scaleFactor: number;
  unit: DimensionUnit;
  onUnitChange?: ((unit: DimensionUnit) => void) | undefined;
  unitChangeDisabled: boolean;
};

const RESIZE_LABELS = {
  northWest: 'capture.resizeNorthWest',
  north: 'capture.resizeNorth',
  northEast: 'capture.resizeNorthEast',
  east: 'capture.resizeEast',
  southEast: 'capture.resizeSouthEast',
  south: 'capture.resizeSouth',
  southWest: 'capture.resizeSouthWest',
  west: 'capture.resizeWest',
} as const satisfies Record<Handle, string>;

// The editor's toolbar and its panels, which the size popover keeps clear of.
const editorToolbar = () => document.querySelector('.annotation-editor__topbar');

// The overlay page is the display, so viewport coordinates are display points.
const displayPoint = (event: ReactPointerEvent): Point => ({ x: event.clientX, y: event.clientY });

export function SelectionAdjustment({ selection, displaySize, scaleFactor, unit, onUnitChange, unitChangeDisabled }: Props): ReactElement {
  const { t } = useI18n();
  const pointer = useRef<number | null>(null);
  const { rect, interaction, snap } = selection;
  const gesture = interaction !== 'idle';
  const bounds = { x: 0, y: 0, width: displaySize.width, height: displaySize.height };
  useNudgeKeys(selection.nudge);

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || pointer.current !== null) return;
    if ((event.target as Element).closest('.capture-selection-size-popover')) return;
    event.preventDefault();
    event.stopPropagation();
    pointer.current = event.pointerId;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    selection.start(displayPoint(event), event.pointerId, handleFromTarget(event.target) ?? undefined);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (pointer.current !== event.pointerId) return;
    selection.update(displayPoint(event), event.pointerId, event.altKey);
  };
  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (pointer.current !== event.pointerId) return;
    pointer.current = null;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    selection.finish(displayPoint(event), event.pointerId, event.altKey);
  };
  const onPointerCancel = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (pointer.current !== event.pointerId) return;
    pointer.current = null;
    selection.cancel(event.pointerId);
  };

  return (
    <div className="annotation-adjustment__layer">
      <div
        className="annotation-adjustment"
        style={{ left: rect.x, top: rect.y, width: rect.width, height: rect.height }}
        data-interaction={interaction}
        data-selection-snap={snap?.kind}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
      >
        <SelectionSizePopover
          rect={rect}
          viewport={displaySize}
          label={t('capture.selectionSize')}
          onSizeChange={(size) => !gesture && !unitChangeDisabled && selection.setSize(size)}
          disabled={gesture || unitChangeDisabled}
          invalidLabel={t('capture.geometryInvalid')}
          widthLabel={t('capture.geometry.width')}
          heightLabel={t('capture.geometry.height')}
          applyLabel={t('capture.applySelectionSize')}
          presets={selection.sizePresets}
          presetsLabel={t('capture.commonSelectionSizes', { unit: unit === 'pixels' ? 'px' : 'pt' })}
          recentSizesLabel={t('capture.recentSelectionSizes')}
          unit={unit}
          scaleFactor={scaleFactor}
          unitLabel={t('capture.geometryUnit')}
          pixelUnitLabel={t('settings.dimensionPixels')}
          pointUnitLabel={t('settings.dimensionPoints')}
          onUnitChange={onUnitChange}
          unitChangeDisabled={unitChangeDisabled}
          avoidElement={editorToolbar}
        />
        {snap ? (
          <SnapBadge
            text={snapText(snap, rect, selection.resizeTargets, unit, scaleFactor)}
            hint={t('capture.selectionSnapHint')}
            selectionTop={rect.y}
          />
        ) : null}
        <SelectionResizeHandles label={(handle) => t(RESIZE_LABELS[handle])} />
      </div>
      {interaction === 'resizing' && selection.resizeHandle ? (
        <ResolutionGuides
          targets={selection.resizeTargets}
          origin={{ x: 0, y: 0 }}
          bounds={bounds}
          currentRect={rect}
          handle={selection.resizeHandle}
          unit={unit}
          scaleFactor={scaleFactor}
        />
      ) : null}
    </div>
  );
}

// The frame around the selection (or the hovered window, or the selected
// element) with its shade, size label, window title, snap badge, resize
// handles and the resolution guides of a resize.
import type { ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { DimensionUnit } from '../../shared/types';
import type { CaptureSelectionState, SelectionAction } from '../selection/selectionState';
import { ResolutionGuides } from '../sizes/ResolutionGuides';
import { SelectionResizeHandles } from '../sizes/SelectionResizeHandles';
import {
  displaySizePresets,
  regionSnapLabel,
  resizeToSize,
  resolutionTargets,
  snapAgainstTargets,
  snapText,
  type Handle,
  type Snap,
} from '../sizes/SelectionResizeTargets';
import { SelectionSizePopover } from '../sizes/SelectionSizePopover';
import { SnapBadge } from '../sizes/SnapBadge';
import type { Workflow } from './overlayRules';

type Props = {
  state: CaptureSelectionState;
  workflow: Workflow;
  unit: DimensionUnit;
  unitSaving: boolean;
  onUnitChange: (unit: DimensionUnit) => void;
  confirming: boolean;
  onFlashEnd: () => void;
  dispatch: (action: SelectionAction) => void;
  scrolling: boolean;
};

// The four edges of the confirmation flash: each blinks on its own, so a blink
// repaints only its strip.
const FLASH_EDGES = ['top', 'right', 'bottom', 'left'] as const;

const RESIZE_LABELS: Record<Handle, Parameters<ReturnType<typeof useI18n>['t']>[0]> = {
  northWest: 'capture.resizeNorthWest',
  north: 'capture.resizeNorth',
  northEast: 'capture.resizeNorthEast',
  east: 'capture.resizeEast',
  southEast: 'capture.resizeSouthEast',
  south: 'capture.resizeSouth',
  southWest: 'capture.resizeSouthWest',
  west: 'capture.resizeWest',
};

export function SelectionBox({ state, workflow, unit, unitSaving, onUnitChange, confirming, onFlashEnd, dispatch, scrolling }: Props): ReactElement {
  const { t } = useI18n();
  const { display, selection, interaction } = state;
  const frame = display.framePoints;
  const hoveredWindow = state.windows.find((w) => w.id === state.hoveredWindowId) ?? null;
  const selectedElement = state.uiElements.find((e) => e.id === state.selectedUiElementId) ?? null;
  const rect = selection?.rectPoints ?? hoveredWindow?.framePoints ?? selectedElement?.framePoints ?? null;
  if (!rect) return <div className="capture-overlay__shade" aria-hidden="true" />;

  const relative = { x: rect.x - frame.x, y: rect.y - frame.y, width: rect.width, height: rect.height };
  const freeRegion = selection?.kind === 'region' && state.selectedUiElementId === null;
  const adjusting = state.status === 'adjusting';
  const resizing = interaction.kind === 'resizing' && freeRegion ? interaction : null;
  const targets = resizing ? resolutionTargets(resizing.initialRect, resizing.handle, frame, display.scaleFactor) : [];
  let snap: Snap | null = null;
  if (resizing && selection) snap = snapAgainstTargets(selection.rectPoints, targets);
  else if (workflow === 'recording' && selection?.kind === 'region') snap = regionSnapLabel(selection.rectPoints);
  const titled =
    selection?.kind === 'window'
      ? (state.windows.find((w) => w.id === selection.windowId) ?? hoveredWindow)
      : !selection
        ? hoveredWindow
        : null;
  const interactiveSize = freeRegion && workflow === 'recording' && state.status === 'ready';
  const gesture = interaction.kind !== 'idle';

  const className = [
    'capture-selection',
    selection ? 'capture-selection--selected' : '',
    freeRegion && state.status === 'ready' ? 'capture-selection--movable' : '',
    confirming ? 'capture-selection--confirming' : '',
    scrolling ? 'capture-selection--scrolling' : '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <>
      <div
        className={className}
        style={{ left: relative.x, top: relative.y, width: relative.width, height: relative.height }}
        data-selection-snap={snap?.kind}
        data-confirmation-flashes={confirming ? 2 : undefined}
        onAnimationEnd={confirming ? onFlashEnd : undefined}
      >
        {confirming ? FLASH_EDGES.map((edge) => <span key={edge} className={`capture-selection__flash-edge capture-selection__flash-edge--${edge}`} aria-hidden="true" />) : null}
        {scrolling ? <div className="capture-selection__scroll-hint">{t('capture.scrollOverlayHint')}</div> : null}
        {selection && !adjusting && !scrolling ? (
          <SelectionSizePopover
            rect={relative}
            viewport={{ width: frame.width, height: frame.height }}
            label={t('capture.selectionSize')}
            onSizeChange={
              interactiveSize
                ? (size) => {
                    if (gesture || unitSaving || !selection) return false;
                    const next = resizeToSize(selection.rectPoints, size, frame, display.scaleFactor);
                    if (!next) return false;
                    dispatch({ type: 'setRegionRect', rectPoints: next });
                    return true;
                  }
                : undefined
            }
            disabled={gesture || unitSaving}
            invalidLabel={t('capture.geometryInvalid')}
            widthLabel={t('capture.geometry.width')}
            heightLabel={t('capture.geometry.height')}
            applyLabel={t('capture.applySelectionSize')}
            presets={interactiveSize ? displaySizePresets(display.pixelSize, display.scaleFactor) : []}
            presetsLabel={t('capture.commonSelectionSizes', { unit: unit === 'pixels' ? 'px' : 'pt' })}
            recentSizesLabel={t('capture.recentSelectionSizes')}
            unit={unit}
            scaleFactor={display.scaleFactor}
            unitLabel={t('capture.geometryUnit')}
            pixelUnitLabel={t('settings.dimensionPixels')}
            pointUnitLabel={t('settings.dimensionPoints')}
            onUnitChange={interactiveSize ? onUnitChange : undefined}
            unitChangeDisabled={unitSaving}
          />
        ) : null}
        {titled ? (
          <div className="capture-selection__window-title">
            {titled.ownerName}
            {titled.title ? ` · ${titled.title}` : ''}
          </div>
        ) : null}
        {snap && selection ? (
          <SnapBadge
            text={snapText(snap, selection.rectPoints, targets, unit, display.scaleFactor)}
            hint={t('capture.selectionSnapHint')}
            selectionTop={relative.y}
          />
        ) : null}
        {freeRegion && state.status === 'ready' && !scrolling ? <SelectionResizeHandles label={(h) => t(RESIZE_LABELS[h])} /> : null}
      </div>
      {resizing && selection && !adjusting ? (
        <ResolutionGuides
          targets={targets}
          origin={{ x: frame.x, y: frame.y }}
          bounds={frame}
          currentRect={selection.rectPoints}
          handle={resizing.handle}
          unit={unit}
          scaleFactor={display.scaleFactor}
        />
      ) : null}
    </>
  );
}

// The page's free region as the editor shows it while it can still be
// adjusted: relative to the display, with the display's resize targets and
// size presets, and the editor's gestures sent back to the page's selection
// (global again, and always snapping to the resolution targets).
import type { CaptureSelectionState, PointerOptions, SelectionAction } from '../selection/selectionState';
import {
  displaySizePresets,
  relativeRect,
  resizeToSize,
  resolutionTargets,
  snapAgainstTargets,
  type Handle,
} from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, PixelSize, Point } from '../types';
import type { ProvisionalSelection } from './SelectionAdjustment';

export type ProvisionalSelectionInputs = {
  state: CaptureSelectionState;
  display: DisplayInfo;
  /** Selecting on the still screen, which then stays drawn under the editor. */
  frozen: boolean;
  options: () => PointerOptions;
  /** The selection as of the last action, read when the editor asks for a size. */
  current: () => CaptureSelectionState;
  dispatch: (action: SelectionAction) => void;
};

/** The adjustable region, or undefined once the selection is not a free region being adjusted. */
export function provisionalSelection({ state, display, frozen, options, current, dispatch }: ProvisionalSelectionInputs): ProvisionalSelection | undefined {
  const { selection, interaction } = state;
  if (state.status !== 'adjusting' || selection?.kind !== 'region' || state.selectedUiElementId !== null) return undefined;
  const frame = display.framePoints;
  const toGlobal = (point: Point) => ({ x: point.x + frame.x, y: point.y + frame.y });
  const editorOptions = (force: boolean) => ({ ...options(), regionSnapping: true, forceRegionSnapping: force });
  const resizing = interaction.kind === 'resizing' ? interaction : null;
  const targets = resizing ? resolutionTargets(resizing.initialRect, resizing.handle, frame, display.scaleFactor) : [];
  return {
    rect: relativeRect(selection.rectPoints, frame),
    previewOwner: frozen ? 'frozen-display' : 'editor',
    interaction: interaction.kind === 'moving' || interaction.kind === 'resizing' ? interaction.kind : 'idle',
    resizeHandle: resizing?.handle,
    resizeTargets: targets.map((target) => ({
      ...target,
      rect: relativeRect(target.rect, frame),
      point: { x: target.point.x - frame.x, y: target.point.y - frame.y },
    })),
    sizePresets: displaySizePresets(display.pixelSize, display.scaleFactor),
    snap: resizing ? snapAgainstTargets(selection.rectPoints, targets) : null,
    setSize: (size: PixelSize) => {
      if (current().interaction.kind !== 'idle') return false;
      const next = resizeToSize(selection.rectPoints, size, frame, display.scaleFactor);
      if (!next) return false;
      dispatch({ type: 'setRegionRect', rectPoints: next });
      return true;
    },
    start: (point: Point, pointerId: number, handle?: Handle) =>
      dispatch({ type: 'pointerDown', point: toGlobal(point), pointerId, shiftKey: false, handle: handle ?? null, ...editorOptions(false) }),
    update: (point: Point, pointerId: number, force: boolean) =>
      dispatch({ type: 'pointerMove', point: toGlobal(point), pointerId, shiftKey: false, ...editorOptions(force) }),
    finish: (point: Point, pointerId: number, force: boolean) =>
      dispatch({ type: 'pointerUp', point: toGlobal(point), pointerId, shiftKey: false, ...editorOptions(force), captureAfterCommit: false }),
    cancel: (pointerId: number) => dispatch({ type: 'pointerCancel', pointerId }),
    nudge: (deltaPixels: Point) => dispatch({ type: 'nudge', deltaPixels }),
  };
}

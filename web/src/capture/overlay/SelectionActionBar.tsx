// The bar under a free screenshot region: its exact geometry, and cancel,
// scrolling capture and capture. Keys typed in it stay in it.
import type { KeyboardEvent as ReactKeyboardEvent, ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { DimensionUnit } from '../../shared/types';
import { PrecisionGeometry } from '../geometry/PrecisionGeometry';
import { isTallEnoughForScrolling, SCROLLING_MINIMUM_HEIGHT } from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, Rect, Selection } from '../types';

type Props = {
  selection: Selection | null;
  display: DisplayInfo;
  onRegionChange: (rectPoints: Rect) => void;
  unit: DimensionUnit;
  unitSaving: boolean;
  onUnitChange: (unit: DimensionUnit) => void;
  /** A settings panel is open: the geometry fields fold away. */
  collapsed: boolean;
  textCapture: boolean;
  scrollPending: boolean;
  /** The still screen the capture is cut from has not arrived. */
  captureWaiting: boolean;
  onCancel: () => void;
  onScroll: () => void;
  onCapture: () => void;
};

const stopKeys = (event: ReactKeyboardEvent) => event.stopPropagation();

export function SelectionActionBar(props: Props): ReactElement {
  const { t } = useI18n();
  const { selection, unit, unitSaving } = props;
  const tooShort = selection !== null && !isTallEnoughForScrolling(selection.rectPoints.height);
  return (
    <div className="capture-action-bar" role="toolbar" aria-label={t('capture.selectionActions')} onKeyDown={stopKeys}>
      {selection ? (
        <PrecisionGeometry
          rect={selection.rectPoints}
          display={props.display}
          onChange={props.onRegionChange}
          unit={unit}
          onUnitChange={props.onUnitChange}
          unitChangeDisabled={unitSaving}
          collapsed={props.collapsed}
        />
      ) : null}
      <button type="button" className="vl-btn vl-btn--ghost vl-btn--sm" onClick={props.onCancel}>
        {t('capture.cancel')}
      </button>
      {!props.textCapture ? (
        <button
          type="button"
          className="vl-btn vl-btn--secondary vl-btn--sm"
          onClick={props.onScroll}
          disabled={props.scrollPending || !selection || tooShort}
          title={tooShort ? t('capture.scrollRegionTooShort', { height: SCROLLING_MINIMUM_HEIGHT }) : undefined}
        >
          {props.scrollPending ? t('capture.scrollStarting') : t('capture.scrollingScreenshot')}
        </button>
      ) : null}
      <button type="button" className="vl-btn vl-btn--primary vl-btn--sm" disabled={props.captureWaiting || unitSaving} onClick={props.onCapture}>
        {props.textCapture ? t('ocr.captureText') : t('capture.captureSelection')}
      </button>
    </div>
  );
}

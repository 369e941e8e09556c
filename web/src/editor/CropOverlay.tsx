// The crop draft over the stage: the dimmed outside, the frame that moves and
// the eight handles that resize it by pointer or arrow keys.
import type { PointerEvent as ReactPointerEvent } from 'react';
import type { HandleName, Rect } from '../annotations';
import { useI18n, type MessageKey } from '../i18n';

const CROP_HANDLES = ['northWest', 'north', 'northEast', 'east', 'southEast', 'south', 'southWest', 'west'] as const;

export type CropOverlayProps = {
  draft: Rect;
  /** The image size in pixels: the dim path's units, and one arrow press moves one pixel. */
  width: number;
  height: number;
  valid: boolean;
  onCropDown: (handle: HandleName) => (e: ReactPointerEvent) => void;
  onPointerMove: (e: ReactPointerEvent) => void;
  onPointerUp: (e: ReactPointerEvent) => void;
  onNudge: (handle: HandleName, delta: { x: number; y: number }) => void;
  onApply: () => void;
};

export function CropOverlay({ draft, width: W, height: H, valid, onCropDown, onPointerMove, onPointerUp, onNudge, onApply }: CropOverlayProps) {
  const { t } = useI18n();
  return (
    <div className="annotation-editor__crop" aria-label={t('annotation.screenshotCrop')} role="group">
      <svg className="annotation-editor__crop-dim" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true">
        <path fillRule="evenodd" fill="rgba(0, 0, 0, 0.58)" d={`M0 0H${W}V${H}H0Z M${draft.x * W} ${draft.y * H}h${draft.width * W}v${draft.height * H}h${-draft.width * W}Z`} />
      </svg>
      <div
        className="annotation-editor__crop-frame"
        style={{ left: `${draft.x * 100}%`, top: `${draft.y * 100}%`, width: `${draft.width * 100}%`, height: `${draft.height * 100}%` }}
        onPointerDown={onCropDown('move')}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
      >
        {CROP_HANDLES.map((h) => (
          <span
            key={h}
            className={`annotation-editor__crop-handle annotation-editor__crop-handle--${h}`}
            tabIndex={0}
            role="button"
            aria-label={t(`capture.resize${h[0]!.toUpperCase()}${h.slice(1)}` as MessageKey)}
            onPointerDown={onCropDown(h)}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onKeyDown={(e) => {
              const step = (e.shiftKey ? 10 : 1) / (e.key === 'ArrowLeft' || e.key === 'ArrowRight' ? W : H);
              const delta = { ArrowLeft: { x: -step, y: 0 }, ArrowRight: { x: step, y: 0 }, ArrowUp: { x: 0, y: -step }, ArrowDown: { x: 0, y: step } }[e.key];
              if (delta) {
                e.preventDefault();
                e.stopPropagation();
                onNudge(h, delta);
              } else if (e.key === 'Enter') {
                e.preventDefault();
                e.stopPropagation();
                if (valid) onApply();
              }
            }}
          />
        ))}
      </div>
    </div>
  );
}

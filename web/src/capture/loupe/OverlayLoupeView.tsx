// The pixel loupe as the overlay shows it, drawn from the loupe's state: its
// sampled pixel goes back to that state, and a colour kept for the editor is
// announced under it.
import type { ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { DisplayInfo } from '../types';
import { COPY_SHORTCUT_LABEL } from './loupeRules';
import { PixelLoupe } from './PixelLoupe';
import type { OverlayLoupe } from './useOverlayLoupe';

type Props = {
  loupe: OverlayLoupe;
  display: DisplayInfo;
};

export function OverlayLoupeView({ loupe, display }: Props): ReactElement {
  const { t } = useI18n();
  return (
    <PixelLoupe
      pointer={loupe.pointer}
      visible={loupe.shown}
      display={display}
      sourceUrl={loupe.source?.url ?? null}
      loadState={loupe.loadState}
      zoom={loupe.zoom}
      copyState={loupe.copyState}
      copyShortcut={COPY_SHORTCUT_LABEL}
      annotationHint={loupe.annotationColor ? t('capture.pixelApplyReady') : null}
      colorSpace={loupe.source?.colorSpace ?? 'srgb'}
      copyFormat={loupe.colorFormat}
      onSample={(next) => {
        loupe.sample.current = next;
      }}
      onSourceLoaded={loupe.sourceLoaded}
      onSourceFailed={loupe.sourceFailed}
    />
  );
}

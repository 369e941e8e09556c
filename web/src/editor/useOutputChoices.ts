// The output format and background the user picks in the top bar, with the
// window-capture options that follow from them.
import { useMemo, useState } from 'react';
import type { WindowOptions } from '../annotations';
import type { RasterFormat } from '../annotations/output/editProject';
import type { Background } from '../settings/BackgroundSettingsControl';
import { startingBackground } from './outputBackground';

export type OutputChoicesOptions = {
  initialFormat: RasterFormat;
  initialBackground: Background | undefined;
  initialWindowBackground: WindowOptions | undefined;
  sessionId: string;
  /** Whether the present document holds HDR content, and whether HDR can be written here. */
  hdrContent: boolean;
  hdrAvailable: boolean;
  isWindow: boolean;
};

export function useOutputChoices({ initialFormat, initialBackground, initialWindowBackground, sessionId, hdrContent, hdrAvailable, isWindow }: OutputChoicesOptions) {
  const initial = useMemo(() => {
    const background = startingBackground(initialFormat, initialBackground);
    const windowBackground = initialWindowBackground ?? { removeBackground: initialFormat === 'png', keepShadow: background.shadow || background.kind === 'original' };
    return { background, windowBackground };
    // The starting choices belong to the session; a later prop change is a new session.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);
  const [formatChoice, setFormatChoice] = useState<{ format: RasterFormat | 'heic'; hadHdr: boolean } | null>(null);
  const [background, setBackground] = useState<Background>(initial.background);
  const [windowBackground, setWindowBackground] = useState<WindowOptions>(initial.windowBackground);

  // A choice made for a document with (or without) HDR content lapses when that changes.
  const format: RasterFormat | 'heic' = formatChoice && formatChoice.hadHdr === hdrContent ? formatChoice.format : hdrContent && hdrAvailable ? 'heic' : initialFormat;
  const rasterFormat: RasterFormat = format === 'jpeg' ? 'jpeg' : 'png';

  const chooseFormat = (next: RasterFormat | 'heic') => {
    setFormatChoice({ format: next, hadHdr: hdrContent });
    if (next !== 'png' && background.kind === 'transparent') setBackground({ ...background, kind: 'original' });
    if (isWindow) setWindowBackground((w) => ({ ...w, removeBackground: next === 'png' }));
  };
  const chooseBackground = (next: Background) => {
    setBackground(next);
    if (isWindow) setWindowBackground({ removeBackground: rasterFormat === 'png', keepShadow: next.shadow });
  };

  return { initial, format, rasterFormat, background, windowBackground, setWindowBackground, chooseFormat, chooseBackground };
}

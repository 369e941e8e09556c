// What the chosen background puts around the image: the fill, gradient,
// checkerboard or blurred cover, and the window frame with its title bar and
// shadow.
import type { CSSProperties } from 'react';
import { frameTheme, windowButtons, type Background, type BackgroundLayout } from '../settings/BackgroundSettingsControl';
import type { Box } from './editorLayout';
import { CHECKER } from './checkerPattern';

export type EditorBackdropProps = {
  background: Background;
  layout: BackgroundLayout;
  outputBox: Box;
  imageBox: Box;
  /** Screen points per output pixel. */
  scale: number;
  imageWidth: number;
  sourceUrl: string;
  /** The live HDR preview draws the background itself. */
  liveReady: boolean;
};

export function EditorBackdrop({ background, layout, outputBox, imageBox, scale: k, imageWidth: W, sourceUrl, liveReady }: EditorBackdropProps) {
  const backgroundStyle = (): CSSProperties => {
    const b = background;
    const common: CSSProperties = { left: outputBox.x, top: outputBox.y, width: outputBox.width, height: outputBox.height };
    if (b.kind === 'original' || liveReady) return { ...common, display: 'none' };
    if (b.kind === 'transparent') return { ...common, ...CHECKER };
    if (b.kind === 'gradient') return { ...common, background: `linear-gradient(${b.angleDegrees}deg, ${b.color}, ${b.secondaryColor})` };
    return { ...common, background: b.color };
  };
  const frameStyle: CSSProperties = {
    left: imageBox.x,
    top: imageBox.y - layout.titleBarHeightPixels * k,
    width: imageBox.width,
    height: imageBox.height + layout.titleBarHeightPixels * k,
    borderRadius: layout.cornerRadiusPixels * k,
    ...(layout.shadowBlurPixels > 0 ? { boxShadow: `0 ${layout.shadowOffsetYPixels * k}px ${layout.shadowBlurPixels * k}px rgba(0, 0, 0, 0.34)` } : {}),
  };
  const theme = frameTheme(background);
  return (
    <>
      <div className="annotation-editor__background" style={backgroundStyle()} aria-hidden="true">
        {background.kind === 'blur' && <img className="annotation-editor__blur" src={sourceUrl} alt="" style={{ filter: `blur(${layout.backgroundBlurPixels * k}px)` }} />}
      </div>
      <div className="annotation-editor__frame" style={frameStyle} aria-hidden="true">
        {layout.titleBarHeightPixels > 0 && (
          <svg className="annotation-editor__titlebar" width={imageBox.width} height={layout.titleBarHeightPixels * k} viewBox={`0 0 ${W} ${layout.titleBarHeightPixels}`} preserveAspectRatio="none">
            <rect width={W} height={layout.titleBarHeightPixels} fill={theme.background} />
            <rect y={layout.titleBarHeightPixels - 1} width={W} height={1} fill={theme.border} />
            {windowButtons(layout.titleBarHeightPixels, W).map((b) => (
              <circle key={b.color} cx={b.x} cy={b.y} r={b.radius} fill={b.color} />
            ))}
          </svg>
        )}
      </div>
    </>
  );
}

// The background and window-capture choices an editor session starts from, and
// the window options they leave in force.
import type { AnnotationDocument, WindowOptions } from '../annotations';
import { DEFAULT_BACKGROUND, normalizedBackground, type Background } from '../settings/BackgroundSettingsControl';
import type { RasterFormat } from '../annotations/output/editProject';

/** A JPEG has no alpha, so a remembered transparent background starts as the original one. */
export function startingBackground(format: RasterFormat, given?: Background): Background {
  const b = normalizedBackground(given ?? DEFAULT_BACKGROUND);
  return b.kind === 'transparent' && format === 'jpeg' ? { ...b, kind: 'original' } : b;
}

/** The effective window options: only for window captures, and fixed on any background but `original`. */
export function windowOptionsFor(doc: AnnotationDocument, background: Background, chosen: WindowOptions): WindowOptions | undefined {
  if (doc.image.target.kind !== 'window') return undefined;
  return background.kind === 'original' ? chosen : { removeBackground: true, keepShadow: false };
}

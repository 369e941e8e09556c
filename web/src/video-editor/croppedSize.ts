// The pixel size of the cropped source, as the export encodes it: every
// "original" version canvas must have exactly this size.
import type { VideoEditProject } from './types';

/** One side: at least 2 pixels and even, as the encoder needs. */
export function croppedSide(sourcePixels: number, fraction: number): number {
  const side = Math.max(2, Math.floor(sourcePixels * fraction));
  return side - (side % 2);
}

export function croppedSize(project: Pick<VideoEditProject, 'source' | 'crop'>): { width: number; height: number } {
  return {
    width: croppedSide(project.source.widthPixels, project.crop.width),
    height: croppedSide(project.source.heightPixels, project.crop.height),
  };
}

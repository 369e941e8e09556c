// The audio waveform under the filmstrip, drawn along the output timeline so a
// trimmed or sped-up passage shows the sound that plays there.
import { outputToSource, spansDuration, type OutputSpan } from './timeMapping';
import type { VideoEditProject } from './types';

export const WAVEFORM_SAMPLES = 1024;

/** The loudness at each drawn point, 0..1 after the square-root curve. */
export function waveformLevels(project: VideoEditProject, spans: readonly OutputSpan[], amplitudes: readonly number[]): number[] {
  const n = Math.min(WAVEFORM_SAMPLES, amplitudes.length);
  const duration = spansDuration(spans);
  const sourceDuration = project.source.durationMs;
  const roles = project.source.audioTracks.map((t) => t.role);
  const clips = new Map(project.clips.map((c) => [c.id, c]));
  const levels: number[] = [];
  // Points rise in output time, so the clip under each is found by walking
  // the spans once rather than searching them per point.
  let index = 0;
  for (let i = 0; i < n; i++) {
    const outputMs = ((i + 0.5) / n) * duration;
    while (index < spans.length - 1 && outputMs >= (spans[index] as OutputSpan).outputEndMs) index++;
    const span = spans[index];
    const position = span ? outputToSource([span], Math.min(outputMs, span.outputEndMs)) : undefined;
    const clip = position ? clips.get(position.clipId) : undefined;
    if (!position || !clip || !(sourceDuration > 0)) {
      levels.push(0);
      continue;
    }
    const sample = Math.min(amplitudes.length - 1, Math.max(0, Math.floor((position.sourceMs / sourceDuration) * amplitudes.length)));
    const silenced = roles.length > 0 && roles.every((r) => clip.mutedRoles.includes(r));
    const value = silenced ? 0 : (amplitudes[sample] ?? 0) * clip.volume;
    levels.push(Math.sqrt(Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0))));
  }
  return levels;
}

/** One closed outline in a 1,000 × 100 box: the top edge left to right, the bottom edge back. */
export function waveformPolygon(levels: readonly number[]): string {
  const n = levels.length;
  if (n === 0) return '';
  const x = (i: number) => (((i + 0.5) / n) * 1000).toFixed(2);
  const top = levels.map((a, i) => `${x(i)},${(50 - 44 * a).toFixed(2)}`);
  const bottom = levels.map((a, i) => `${x(i)},${(50 + 44 * a).toFixed(2)}`).reverse();
  return [...top, ...bottom].join(' ');
}

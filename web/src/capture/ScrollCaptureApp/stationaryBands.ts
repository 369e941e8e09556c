// The rows at the top and bottom of a scrolled region that stay where they
// are while its content moves, as a page's header and footer do. Rows are
// compared between two frames from each edge inwards; a band counts only when
// enough of its rows have texture, so a plain background does not pass for one.
import { columnPlan, factsOf, type AnalysisFrame, type SampledFacts } from './framePixels';

interface RowComparison {
  difference: number;
  stableRatio: number;
  informativeSamples: number;
  informativeStableRatio: number;
}

const channelDifference = (a: AnalysisFrame['data'], i: number, b: AnalysisFrame['data'], j: number) =>
  (Math.abs(a[i]! - b[j]!) + Math.abs(a[i + 1]! - b[j + 1]!) + Math.abs(a[i + 2]! - b[j + 2]!)) / 3;

// The gradient difference of sample a of one frame's facts and sample b of another's.
function gradientDifference(fa: SampledFacts, a: number, fb: SampledFacts, b: number): number {
  const ga = fa.gradients;
  const gb = fb.gradients;
  return (Math.abs(ga[a * 2]! - gb[b * 2]!) + Math.abs(ga[a * 2 + 1]! - gb[b * 2 + 1]!)) / 2;
}

function compareRow(a: AnalysisFrame, b: AnalysisFrame, y: number): RowComparison {
  const plan = columnPlan(a.width, 42);
  const fa = factsOf(a, plan);
  const fb = factsOf(b, plan);
  fa.prepare(y);
  fb.prepare(y);
  const samples = plan.xs.length;
  let sum = 0;
  let stable = 0;
  let informative = 0;
  let informativeStable = 0;
  for (let j = 0; j < samples; j += 1) {
    const p = (y * a.width + plan.xs[j]!) * 4;
    const d = channelDifference(a.data, p, b.data, p);
    sum += d;
    if (d <= 3) stable += 1;
    const o = y * samples + j;
    if (fa.pixels[o * 4 + 3] && fb.pixels[o * 4 + 3]) {
      informative += 1;
      const g = gradientDifference(fa, o, fb, o);
      if (d <= 3 && g <= 3) informativeStable += 1;
    }
  }
  return {
    difference: sum / samples,
    stableRatio: stable / samples,
    informativeSamples: informative,
    informativeStableRatio: informative ? informativeStable / informative : 0,
  };
}

export interface Bands {
  top: number;
  bottom: number;
}

export function detectStationaryBands(previous: AnalysisFrame, next: AnalysisFrame): Bands {
  const h = previous.height;
  const limit = Math.min(256, Math.floor(0.25 * h));
  const side = (rowAt: (i: number) => number) => {
    let band = 0;
    let unstable = 0;
    let changed = 0;
    let textured = 0;
    let sharp = false;
    for (let i = 0; i < limit; i += 1) {
      const row = compareRow(previous, next, rowAt(i));
      if (row.difference <= 3 && row.stableRatio >= 0.86) {
        band = i + 1;
        unstable = 0;
        changed = 0;
        if (row.informativeSamples >= 2 && row.informativeStableRatio >= 0.86) textured += 1;
        continue;
      }
      unstable += 1;
      if (row.stableRatio <= 0.5) changed += 1;
      if (unstable === 2) {
        sharp = changed === 2;
        break;
      }
    }
    const enough = textured >= Math.max(2, Math.ceil(0.25 * band)) || (textured >= 2 && sharp);
    return enough ? band : 0;
  };
  const top = side((i) => i);
  const bottom = side((i) => h - 1 - i);
  if (top + bottom >= h - 4) return { top: 0, bottom: 0 };
  return { top, bottom };
}

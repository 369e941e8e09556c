// Whether an input sounds usable, judged over the last two seconds of level
// samples, and whether the microphone seems to hear the speakers.
export type AudioSample = { at: number; rms: number; peak: number };
export type AudioHealth = 'checking' | 'healthy' | 'noInput' | 'tooLow' | 'clipping';

export const SAMPLE_WINDOW_MS = 2_000;

export function recentSamples(samples: readonly AudioSample[], now: number): AudioSample[] {
  return samples.filter((sample) => sample.at >= now - SAMPLE_WINDOW_MS && sample.at <= now);
}

const span = (samples: readonly AudioSample[]) =>
  samples.length === 0 ? 0 : samples[samples.length - 1]!.at - samples[0]!.at;
const meanRms = (samples: readonly AudioSample[]) => samples.reduce((sum, s) => sum + s.rms, 0) / samples.length;

export function classifyAudioHealth(all: readonly AudioSample[], now: number): AudioHealth {
  const samples = recentSamples(all, now);
  if (samples.length < 2 || span(samples) < 800) return 'checking';
  const clipped = samples.filter((sample) => sample.peak >= 0.98);
  if (clipped.length >= 2 && span(clipped) >= 300) return 'clipping';
  if (Math.max(...samples.map((sample) => sample.peak)) < 0.003) return 'noInput';
  if (meanRms(samples) < 0.025) return 'tooLow';
  return 'healthy';
}

export function suspectEcho(microphone: readonly AudioSample[], system: readonly AudioSample[], now: number): boolean {
  const mic = recentSamples(microphone, now);
  const sys = recentSamples(system, now);
  if (mic.length < 3 || sys.length < 3 || span(mic) < 1_200 || span(sys) < 1_200) return false;
  const m = meanRms(mic);
  const s = meanRms(sys);
  if (m < 0.04 || s < 0.04) return false;
  return Math.min(m, s) / Math.max(m, s) >= 0.72;
}

// The two level meters of the recording health check: the microphone heard in
// the page through an analyser, and the system audio sampled by the helper one
// request at a time. Each keeps the last two seconds of samples.
import { useEffect, useRef, useState } from 'react';
import { classifyAudioHealth, recentSamples, type AudioHealth, type AudioSample } from './audioHealth';
import type { InputDevice } from './checkRecordingInputs';

export const MICROPHONE_SAMPLE_INTERVAL_MS = 100;
export const SYSTEM_AUDIO_REQUEST_GAP_MS = 120;
const FFT_SIZE = 2_048;

export type MeterState = { level: number; health: AudioHealth; samples: AudioSample[] };
const idle: MeterState = { level: 0, health: 'checking', samples: [] };

/** Where a meter tells the page that an input is still held open. */
export type ReleaseTracker = { waitForRelease(release: Promise<unknown>): void };

const now = () => performance.now();

function added(state: MeterState, rms: number, peak: number): MeterState {
  const at = now();
  const samples = [...recentSamples(state.samples, at), { at, rms, peak }];
  return { level: peak, health: classifyAudioHealth(samples, at), samples };
}

/** RMS and peak of one time-domain buffer. */
export function levelsOf(buffer: Float32Array): { rms: number; peak: number } {
  let squares = 0;
  let peak = 0;
  for (const value of buffer) {
    squares += value * value;
    peak = Math.max(peak, Math.abs(value));
  }
  return { rms: buffer.length === 0 ? 0 : Math.sqrt(squares / buffer.length), peak };
}

export type MicrophoneMeterOptions = {
  active: boolean;
  device: Pick<InputDevice, 'id' | 'name'> | null;
  openStream: (device: Pick<InputDevice, 'id' | 'name'>) => Promise<MediaStream>;
  releases?: ReleaseTracker | null;
};

/** The meter and the stream it holds open, which the microphone test records. */
export function useMicrophoneMeter({ active, device, openStream, releases }: MicrophoneMeterOptions) {
  const [state, setState] = useState<MeterState>(idle);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const previousClosed = useRef<Promise<void>>(Promise.resolve());
  const deviceKey = device ? `${device.id}\u0000${device.name}` : null;

  useEffect(() => {
    if (!active || !device) {
      setState(idle);
      return;
    }
    let live = true;
    let context: AudioContext | null = null;
    let opened: MediaStream | null = null;
    let frame = 0;
    let closed!: () => void;
    const closing = new Promise<void>((resolve) => (closed = resolve));
    const waitFor = previousClosed.current;
    previousClosed.current = closing;
    releases?.waitForRelease(closing);

    void (async () => {
      await waitFor;
      try {
        opened = await openStream(device);
      } catch {
        if (live) setState({ ...idle, health: 'noInput' });
        return;
      }
      if (!live) return;
      let analyser: AnalyserNode;
      try {
        context = new AudioContext();
        analyser = context.createAnalyser();
        analyser.fftSize = FFT_SIZE;
        context.createMediaStreamSource(opened).connect(analyser);
      } catch {
        setState({ ...idle, health: 'noInput' });
        return;
      }
      setStream(opened);
      const buffer = new Float32Array(analyser.fftSize);
      let last = -Infinity;
      const tick = (time: number) => {
        if (!live) return;
        if (time - last >= MICROPHONE_SAMPLE_INTERVAL_MS) {
          last = time;
          analyser.getFloatTimeDomainData(buffer);
          const { rms, peak } = levelsOf(buffer);
          setState((old) => added(old, rms, peak));
        }
        frame = requestAnimationFrame(tick);
      };
      frame = requestAnimationFrame(tick);
    })();

    return () => {
      live = false;
      cancelAnimationFrame(frame);
      setStream(null);
      setState(idle);
      void (async () => {
        opened?.getTracks().forEach((track) => track.stop());
        await context?.close().catch(() => {});
        closed();
      })();
    };
    // The device is compared by its key so a new object with the same device keeps the stream.
  }, [active, deviceKey, openStream, releases]);

  return { ...state, stream };
}

export type SystemAudioMeterOptions = {
  active: boolean;
  displayId: string | null;
  sample: ((displayId: string) => Promise<{ rms: number; peak: number }>) | undefined;
  releases?: ReleaseTracker | null;
};

export function useSystemAudioMeter({ active, displayId, sample, releases }: SystemAudioMeterOptions): MeterState {
  const [state, setState] = useState<MeterState>(idle);
  useEffect(() => {
    if (!active || displayId === null || !sample) {
      setState(idle);
      return;
    }
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      const request = sample(displayId);
      releases?.waitForRelease(request.catch(() => {}));
      request.then(
        ({ rms, peak }) => live && setState((old) => added(old, rms, peak)),
        () => live && setState((old) => ({ ...old, level: 0, health: 'noInput' })),
      ).finally(() => {
        if (live) timer = setTimeout(ask, SYSTEM_AUDIO_REQUEST_GAP_MS);
      });
    };
    ask();
    return () => {
      live = false;
      clearTimeout(timer);
      setState(idle);
    };
  }, [active, displayId, sample, releases]);
  return state;
}

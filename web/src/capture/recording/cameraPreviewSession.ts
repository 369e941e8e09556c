// The one camera stream of an overlay page, shared by its previews, and the
// release of every preview input before a recording starts: the recorder
// cannot open a camera or microphone the page still holds.
import type { CommandError } from '../../shared/commandError';

export type OpenStream = (deviceName: string | null, nativeDeviceId: string | null) => Promise<MediaStream>;

export const RELEASE_LIMIT_MS = 1_500;

export const cameraUnavailable: CommandError = {
  code: 'cameraUnavailable',
  message: 'Camera preview is unavailable.',
  recoverable: true,
};
export const previewBusy: CommandError = {
  code: 'recordingPreviewBusy',
  message: 'Recording preview inputs have not finished stopping.',
  recoverable: true,
};

type Current = {
  key: string;
  nativeDeviceId: string | null;
  openStream: OpenStream;
  promise: Promise<MediaStream>;
  stream: MediaStream | null;
};

export function stopTracks(stream: MediaStream | null | undefined): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

function hasLiveVideo(stream: MediaStream): boolean {
  return stream.getVideoTracks().some((track) => track.readyState === 'live');
}

export class CameraPreviewSession {
  private active = false;
  private current: Current | null = null;
  private settled: Promise<void> = Promise.resolve();
  private pendingReleases = new Set<Promise<unknown>>();

  configure(active: boolean, deviceId: string | null): void {
    this.active = active;
    const open = this.current;
    if (!active || (deviceId !== null && open !== null && open.nativeDeviceId !== deviceId)) void this.stop();
  }

  isActive(): boolean {
    return this.active;
  }

  open(openStream: OpenStream, deviceName: string | null, nativeDeviceId: string | null): Promise<MediaStream> {
    if (!this.active) return Promise.reject(cameraUnavailable);
    const key = nativeDeviceId !== null ? `id:${nativeDeviceId}` : `name:${deviceName ?? ''}`;
    const open = this.current;
    if (open && open.key === key && open.openStream === openStream && (open.stream === null || hasLiveVideo(open.stream))) {
      return open.promise;
    }
    const previous = this.settled;
    stopTracks(open?.stream);
    const entry: Current = { key, nativeDeviceId, openStream, promise: Promise.resolve(null as never), stream: null };
    entry.promise = (async () => {
      await previous.catch(() => {});
      const stream = await openStream(deviceName, nativeDeviceId);
      if (!this.active || this.current !== entry || !hasLiveVideo(stream)) {
        stopTracks(stream);
        throw cameraUnavailable;
      }
      entry.stream = stream;
      return stream;
    })();
    entry.promise.catch(() => {
      if (this.current === entry) this.current = null;
    });
    this.current = entry;
    this.settled = entry.promise.then(
      () => {},
      () => {},
    );
    return entry.promise;
  }

  stop(): Promise<void> {
    const open = this.current;
    this.current = null;
    stopTracks(open?.stream);
    // A stream still opening is stopped by its own check once it arrives.
    return this.settled;
  }

  waitForRelease(release: Promise<unknown>): void {
    const tracked = release.then(
      () => {},
      () => {},
    );
    this.pendingReleases.add(tracked);
    void tracked.then(() => this.pendingReleases.delete(tracked));
  }

  async releaseForRecording(): Promise<void> {
    this.active = false;
    const released = Promise.all([this.stop(), ...this.pendingReleases]);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<'late'>((resolve) => {
      timer = setTimeout(() => resolve('late'), RELEASE_LIMIT_MS);
    });
    const outcome = await Promise.race([released.then(() => 'done' as const), limit]);
    clearTimeout(timer);
    if (outcome === 'late') throw previewBusy;
  }
}

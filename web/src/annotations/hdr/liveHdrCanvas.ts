// The live HDR preview over the editor's stage, as a small state machine over
// a GPU surface. The surface is an interface so the machine runs the same with
// a fake in tests; the WebGPU one lives in webgpuSurface.ts.
export type LiveCanvasState = 'loading' | 'unsupported' | 'failed' | 'ready' | 'sdr';

export const HDR_FRAME_UNAVAILABLE = 'HDR frame unavailable.';
export const HDR_DEVICE_UNAVAILABLE = 'HDR device unavailable.';

export type Frame = { sdr: HTMLCanvasElement; mask: HTMLCanvasElement };

export interface GpuSurface {
  /** Uploads both canvases and draws; throws with one of the two messages above. */
  draw(frame: Frame): void;
  dispose(): void;
}

export interface GpuBackend {
  /** A configured surface on `canvas`, or `unsupported` when extended range cannot be shown. */
  create(canvas: HTMLCanvasElement, onLost: () => void): Promise<GpuSurface | 'unsupported'>;
}

export const REDRAW_DELAY_MS = 16;

export type LiveCanvasOptions = {
  backend: GpuBackend;
  canvas: HTMLCanvasElement;
  frame: () => Promise<Frame>;
  displayIsHdr: () => boolean;
  onState: (state: LiveCanvasState) => void;
  schedule?: (run: () => void, ms: number) => () => void;
};

const defaultSchedule = (run: () => void, ms: number) => {
  const id = setTimeout(run, ms);
  return () => clearTimeout(id);
};

export class LiveHdrCanvas {
  #surface: GpuSurface | null = null;
  #state: LiveCanvasState = 'loading';
  #drawing = false;
  #again = false;
  #cancelTimer: (() => void) | null = null;
  #disposed = false;
  #generation = 0;

  constructor(private readonly options: LiveCanvasOptions) {}

  get state(): LiveCanvasState {
    return this.#state;
  }

  #set(state: LiveCanvasState) {
    if (this.#state === state) return;
    this.#state = state;
    this.options.onState(state);
  }

  async start(): Promise<void> {
    const generation = ++this.#generation;
    this.#release();
    this.#set('loading');
    let created: GpuSurface | 'unsupported';
    try {
      created = await this.options.backend.create(this.options.canvas, () => this.#fail());
    } catch {
      created = 'unsupported';
    }
    if (this.#disposed || generation !== this.#generation) {
      if (created !== 'unsupported') created.dispose();
      return;
    }
    if (created === 'unsupported') return this.#set('unsupported');
    this.#surface = created;
    await this.#draw();
  }

  /** Coalesces changes: one redraw shortly after, or right after a draw that is running. */
  requestRedraw(): void {
    if (this.#disposed || !this.#surface) return;
    if (this.#drawing) {
      this.#again = true;
      return;
    }
    if (this.#cancelTimer) return;
    const schedule = this.options.schedule ?? defaultSchedule;
    this.#cancelTimer = schedule(() => {
      this.#cancelTimer = null;
      void this.#draw();
    }, REDRAW_DELAY_MS);
  }

  retry(): Promise<void> {
    return this.start();
  }

  async #draw(): Promise<void> {
    const surface = this.#surface;
    if (!surface || this.#disposed) return;
    this.#drawing = true;
    try {
      const frame = await this.options.frame();
      if (this.#surface !== surface) return;
      surface.draw(frame);
      this.#set(this.options.displayIsHdr() ? 'ready' : 'sdr');
    } catch {
      this.#fail();
    } finally {
      this.#drawing = false;
    }
    if (this.#again) {
      this.#again = false;
      this.requestRedraw();
    }
  }

  #fail() {
    this.#release();
    if (!this.#disposed) this.#set('failed');
  }

  #release() {
    this.#cancelTimer?.();
    this.#cancelTimer = null;
    this.#surface?.dispose();
    this.#surface = null;
  }

  dispose(): void {
    this.#disposed = true;
    this.#release();
  }
}

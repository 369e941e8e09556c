// The editor's output actions as one small state machine, apart from React so
// their command order can be driven and checked on its own. One action runs at
// a time; a delivered output whose history entry failed holds the editor until
// the archive is retried or the session is discarded.
import type { ApplicationDragOrigin } from '../../shared/types';
import { normalizeCommandError } from '../../shared/commandError';
import type { MessageKey } from '../../i18n';
import { PngColorDescriptionError } from './pngColor';
import type { ProjectPayload, RasterFormat } from './editProject';
import type { OutputClient } from './outputClient';

export type OutputStatusKey =
  | 'annotation.output.finished'
  | 'annotation.output.copied'
  | 'annotation.output.saved'
  | 'annotation.output.pinned'
  | 'annotation.output.delivered';

/** Where a delivered output stands: not archived, archived, or archived and its session finished. */
export type PendingPhase = 'none' | 'archived' | 'finished';
export type Pending = { phase: PendingPhase; finish: boolean; status: OutputStatusKey };

export type OutputState = {
  busy: boolean;
  status: OutputStatusKey | null;
  error: string | null;
  pending: Pending | null;
  closed: boolean;
};

export const IDLE_OUTPUT: OutputState = { busy: false, status: null, error: null, pending: null, closed: false };

/** Ends an action quietly: a cancelled save dialog or HDR preparation. */
export class ActionCancelled extends Error {
  override name = 'ActionCancelled';
}

export type OutputActionDeps = {
  client: OutputClient;
  sessionId: () => string;
  /** Settles the editor (open text, running gesture, crop draft) and renders it in `format`. */
  render: (format: RasterFormat) => Promise<Uint8Array>;
  project: (format: RasterFormat) => ProjectPayload;
  /** The format the export action writes. */
  exportFormat: () => RasterFormat | 'heic';
  /** The HDR export, when the document or the format asks for one; resolves false when cancelled. */
  hdrExport?: () => Promise<boolean> | null;
  translate: (key: MessageKey) => string;
  onChange: (state: OutputState) => void;
};

export class OutputActions {
  #state: OutputState = IDLE_OUTPUT;
  #destination: { format: RasterFormat; path: string } | null = null;
  #pinDone = { pinned: false, finished: false };

  constructor(private readonly deps: OutputActionDeps) {}

  get state(): OutputState {
    return this.#state;
  }

  #set(change: Partial<OutputState>) {
    this.#state = { ...this.#state, ...change };
    this.deps.onChange(this.#state);
  }

  get available(): boolean {
    return !this.#state.busy && !this.#state.pending && !this.#state.closed;
  }

  #message(error: unknown): string {
    if (error instanceof PngColorDescriptionError) return this.deps.translate('annotation.outputColorDescriptionFailed');
    return normalizeCommandError(error).message;
  }

  async #run(body: () => Promise<void>): Promise<void> {
    if (!this.available) return;
    this.#set({ busy: true, error: null, status: null });
    try {
      await body();
    } catch (error) {
      if (error instanceof ActionCancelled) this.#set({ busy: false });
      else this.#set({ busy: false, error: this.#message(error) });
      return;
    }
    if (!this.#state.pending) this.#set({ busy: false });
  }

  async #close(status: OutputStatusKey) {
    await this.deps.client.closeEditor();
    this.#set({ busy: false, pending: null, error: null, status, closed: true });
  }

  /** The steps after a delivered and archived output; a failure leaves only them to retry. */
  async #finish(pending: Pending): Promise<void> {
    const sessionId = this.deps.sessionId();
    let phase = pending.phase;
    try {
      if (pending.finish && phase !== 'finished') {
        await this.deps.client.finishSession(sessionId);
        phase = 'finished';
      }
      await this.#close(pending.status);
    } catch {
      // Delivered and archived: only the remaining steps are retried, never the output.
      this.#set({ busy: true, pending: { ...pending, phase }, error: this.deps.translate('annotation.closePending'), status: null });
    }
  }

  async #delivered(historySaved: boolean, status: OutputStatusKey) {
    if (historySaved) return this.#finish({ phase: 'archived', finish: true, status });
    if (!this.deps.client.retryHistory) {
      this.#set({ busy: false, error: this.deps.translate('annotation.historyPending') });
      return;
    }
    this.#set({ busy: true, pending: { phase: 'none', finish: true, status }, error: this.deps.translate('annotation.historyPending') });
  }

  complete(): Promise<void> {
    return this.#run(async () => {
      const png = await this.deps.render('png');
      // The project names the format the person chose; HEIC is only ever an export.
      const chosen = this.deps.exportFormat();
      await this.deps.client.complete(this.deps.sessionId(), png, this.deps.project(chosen === 'jpeg' ? 'jpeg' : 'png'));
      await this.#finish({ phase: 'finished', finish: false, status: 'annotation.output.finished' });
    });
  }

  copy(): Promise<void> {
    return this.#run(async () => {
      const png = await this.deps.render('png');
      const answer = await this.deps.client.copy(this.deps.sessionId(), png, this.deps.project('png'));
      await this.#delivered(answer.historySaved, 'annotation.output.copied');
    });
  }

  copySmaller(png: Uint8Array): Promise<void> {
    return this.#run(async () => {
      const answer = await this.deps.client.copy(this.deps.sessionId(), png, null);
      await this.#delivered(answer.historySaved, 'annotation.output.copied');
    });
  }

  /** Export; `chooseAgain` asks for a place even when one was chosen for this format. */
  export(chooseAgain = false): Promise<void> {
    return this.#run(async () => {
      const hdr = this.deps.hdrExport?.();
      if (hdr) {
        if (!(await hdr)) throw new ActionCancelled();
        return this.#finish({ phase: 'archived', finish: true, status: 'annotation.output.saved' });
      }
      const chosen = this.deps.exportFormat();
      const format: RasterFormat = chosen === 'jpeg' ? 'jpeg' : 'png';
      const client = this.deps.client;
      const name = await client.defaultOutputName(format);
      let path = !chooseAgain && this.#destination?.format === format ? this.#destination.path : null;
      if (path === null) {
        path = await client.chooseSaveDestination(format, name);
        if (path === null) throw new ActionCancelled();
        this.#destination = { format, path };
      }
      const bytes = await this.deps.render(format);
      const answer = await client.save(this.deps.sessionId(), bytes, format, path, this.deps.project(format));
      await this.#delivered(answer.historySaved, 'annotation.output.saved');
    });
  }

  /** Each stage runs once, so pressing Pin again after a failure picks up where it stopped. */
  pin(): Promise<void> {
    return this.#run(async () => {
      const sessionId = this.deps.sessionId();
      if (!this.#pinDone.pinned) {
        const png = await this.deps.render('png');
        await this.deps.client.pin(sessionId, png);
        this.#pinDone.pinned = true;
      }
      if (!this.#pinDone.finished) {
        await this.deps.client.finishSession(sessionId);
        this.#pinDone.finished = true;
      }
      await this.#close('annotation.output.pinned');
    });
  }

  drag(origin: ApplicationDragOrigin): Promise<void> {
    const drag = this.deps.client.drag;
    if (!drag) return Promise.resolve();
    return this.#run(async () => {
      const png = await this.deps.render('png');
      const outcome = await drag(this.deps.sessionId(), png, origin, this.deps.project('png'));
      if (outcome === 'dropped') this.#set({ status: 'annotation.output.delivered' });
    });
  }

  /** Discards the session. Runs also while history is pending: that is how a pending edit is given up. */
  async cancel(): Promise<void> {
    if (this.#state.closed || (this.#state.busy && !this.#state.pending)) return;
    this.#set({ busy: true, error: null });
    try {
      await this.deps.client.cancelSession(this.deps.sessionId());
    } catch {
      // The windows close regardless; the session is swept with them.
    }
    try {
      await this.deps.client.closeEditor();
      this.#set({ busy: false, pending: null, closed: true });
    } catch (error) {
      this.#set({ busy: this.#state.pending !== null, error: this.#message(error) });
    }
  }

  /** "Retry history" or "Retry closing", whichever the pending state offers. */
  async retry(): Promise<void> {
    const pending = this.#state.pending;
    if (!pending || this.#state.closed) return;
    this.#set({ error: null });
    if (pending.phase === 'none') {
      try {
        await this.deps.client.retryHistory!(this.deps.sessionId());
      } catch (error) {
        this.#set({ error: this.#message(error) });
        return;
      }
    }
    await this.#finish({ ...pending, phase: pending.phase === 'none' ? 'archived' : pending.phase });
  }
}

// Saves of one session, one after another. The native store refuses a lower
// revision, so two saves in flight could make the later edit lose to the
// earlier one; chaining them keeps the order the user made them in.
import { removeDraftUnlessNewer } from './drafts';
import type { VideoEditProject } from './types';

export const AUTOSAVE_DELAY_MS = 180;

export type SaveChainOptions = {
  sessionId: string;
  saveProject: (sessionId: string, project: VideoEditProject) => Promise<unknown>;
  /** The revision the native side holds after loading. */
  savedRevision: number;
  onSaved?: () => void;
  onAutosaveFailed?: (error: unknown) => void;
};

export class SaveChain {
  #options: SaveChainOptions;
  #saved: number | null;
  #requested: number | null;
  #chain: Promise<void> = Promise.resolve();
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: SaveChainOptions) {
    this.#options = options;
    this.#saved = options.savedRevision;
    this.#requested = options.savedRevision;
  }

  get savedRevision(): number | null {
    return this.#saved;
  }

  get requestedRevision(): number | null {
    return this.#requested;
  }

  /** Restarts the autosave countdown for the present project. */
  schedule(project: VideoEditProject): void {
    this.cancelPending();
    if (project.revision === this.#saved) return;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.save(project).catch((error: unknown) => this.#options.onAutosaveFailed?.(error));
    }, AUTOSAVE_DELAY_MS);
  }

  cancelPending(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  /** Saves the project after every earlier save; resolves once it is stored. */
  save(project: VideoEditProject): Promise<void> {
    this.cancelPending();
    const revision = project.revision;
    const floor = this.#requested ?? this.#saved;
    if (this.#saved !== null && floor !== null && revision <= floor) return this.#chain;
    this.#requested = revision;
    const { sessionId, saveProject } = this.#options;
    const run = this.#chain
      .catch(() => {})
      .then(() => saveProject(sessionId, project))
      .then(
        () => {
          this.#saved = Math.max(this.#saved ?? revision, revision);
          removeDraftUnlessNewer(sessionId, this.#saved);
          this.#options.onSaved?.();
        },
        (error: unknown) => {
          if (this.#requested === revision) this.#requested = this.#saved;
          throw error;
        },
      );
    this.#chain = run;
    return run;
  }

  dispose(): void {
    this.cancelPending();
  }
}

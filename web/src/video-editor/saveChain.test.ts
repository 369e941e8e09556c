// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readDraft, writeDraft } from './drafts';
import { AUTOSAVE_DELAY_MS, SaveChain } from './saveChain';
import { project, SESSION_ID } from './testProject';
import type { VideoEditProject } from './types';

type Pending = { revision: number; resolve: () => void; reject: (e: unknown) => void };

function controlledSaves() {
  const pending: Pending[] = [];
  const saveProject = vi.fn(
    (_sessionId: string, p: VideoEditProject) =>
      new Promise<unknown>((resolve, reject) => pending.push({ revision: p.revision, resolve: () => resolve(p), reject })),
  );
  return { pending, saveProject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('the save chain', () => {
  it('runs saves one after another, the next only after the one before ended', async () => {
    const { pending, saveProject } = controlledSaves();
    const chain = new SaveChain({ sessionId: SESSION_ID, saveProject, savedRevision: 0 });
    const first = chain.save(project({ revision: 1 }));
    const second = chain.save(project({ revision: 2 }));
    await flush();
    expect(pending.map((p) => p.revision)).toEqual([1]);
    pending[0]?.reject('disk full');
    await expect(first).rejects.toBe('disk full');
    await flush();
    expect(pending.map((p) => p.revision)).toEqual([1, 2]);
    pending[1]?.resolve();
    await second;
    expect(chain.savedRevision).toBe(2);
  });

  it('starts no save for a revision already requested or saved', async () => {
    const { pending, saveProject } = controlledSaves();
    const chain = new SaveChain({ sessionId: SESSION_ID, saveProject, savedRevision: 3 });
    void chain.save(project({ revision: 3 }));
    void chain.save(project({ revision: 2 }));
    void chain.save(project({ revision: 4 }));
    void chain.save(project({ revision: 4 }));
    await flush();
    expect(pending.map((p) => p.revision)).toEqual([4]);
  });

  it('lets a failed revision be saved again', async () => {
    const { pending, saveProject } = controlledSaves();
    const chain = new SaveChain({ sessionId: SESSION_ID, saveProject, savedRevision: 0 });
    const failed = chain.save(project({ revision: 1 }));
    await flush();
    pending[0]?.reject('busy');
    await expect(failed).rejects.toBe('busy');
    expect(chain.requestedRevision).toBe(0);
    const retried = chain.save(project({ revision: 1 }));
    await flush();
    pending[1]?.resolve();
    await retried;
    expect(chain.savedRevision).toBe(1);
  });

  it('removes the draft once saved, unless the draft is newer', async () => {
    const { pending, saveProject } = controlledSaves();
    const chain = new SaveChain({ sessionId: SESSION_ID, saveProject, savedRevision: 0 });
    const saving = chain.save(project({ revision: 1 }));
    writeDraft(SESSION_ID, project({ revision: 2 }));
    await flush();
    pending[0]?.resolve();
    await saving;
    expect(readDraft(SESSION_ID)?.project.revision).toBe(2);
  });

  it('autosaves the last change once the changes pause, and reports its failure', async () => {
    vi.useFakeTimers();
    const saveProject = vi.fn((_s: string, p: VideoEditProject) => (p.revision === 3 ? Promise.reject('refused') : Promise.resolve(p)));
    const onAutosaveFailed = vi.fn();
    const chain = new SaveChain({ sessionId: SESSION_ID, saveProject, savedRevision: 0, onAutosaveFailed });
    chain.schedule(project({ revision: 1 }));
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    chain.schedule(project({ revision: 2 }));
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    expect(saveProject).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(saveProject.mock.calls.map(([, p]) => p.revision)).toEqual([2]);
    chain.schedule(project({ revision: 3 }));
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(onAutosaveFailed).toHaveBeenCalledWith('refused');
  });
});

import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT, pushProject, redoProject, startHistory, undoProject } from './projectHistory';
import { project } from './testProject';

const at = (revision: number, coverFrameMs: number | null = null) => project({ revision, coverFrameMs });

describe('project history', () => {
  it('keeps revisions rising through undo and redo', () => {
    let history = startHistory(at(0));
    history = pushProject(history, at(1, 100));
    history = pushProject(history, at(2, 200));
    history = undoProject(history);
    expect([history.present.revision, history.present.coverFrameMs]).toEqual([3, 100]);
    history = undoProject(history);
    expect([history.present.revision, history.present.coverFrameMs]).toEqual([4, null]);
    history = redoProject(history);
    expect([history.present.revision, history.present.coverFrameMs]).toEqual([5, 100]);
    expect(history.future.map((p) => p.coverFrameMs)).toEqual([200]);
  });

  it('does not record a project equal to the present one and clears the future on an edit', () => {
    let history = pushProject(startHistory(at(0)), at(1, 100));
    history = undoProject(history);
    expect(pushProject(history, history.present)).toBe(history);
    history = pushProject(history, at(3, 300));
    expect(history.future).toEqual([]);
    expect(history.past.map((p) => p.revision)).toEqual([2]);
  });

  it('drops the oldest state with the 101st edit', () => {
    let history = startHistory(at(0));
    for (let n = 1; n <= HISTORY_LIMIT + 1; n++) history = pushProject(history, at(n, n));
    expect(history.past).toHaveLength(HISTORY_LIMIT);
    expect(history.past[0]?.revision).toBe(1);
  });

  it('leaves the history alone with nothing to undo or redo', () => {
    const history = startHistory(at(0));
    expect(undoProject(history)).toBe(history);
    expect(redoProject(history)).toBe(history);
  });
});

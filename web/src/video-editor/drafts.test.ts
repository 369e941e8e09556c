// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { DRAFT_PREFIX, readDraft, removeDraftUnlessNewer, writeDraft } from './drafts';
import { project, SESSION_ID } from './testProject';

const key = DRAFT_PREFIX + SESSION_ID;

beforeEach(() => localStorage.clear());

describe('drafts', () => {
  it('reads back what was written', () => {
    writeDraft(SESSION_ID, project({ revision: 4 }));
    expect(JSON.parse(localStorage.getItem(key) ?? 'null')).toMatchObject({ schemaVersion: 1, sessionId: SESSION_ID, project: { revision: 4 } });
    expect(readDraft(SESSION_ID)?.project.revision).toBe(4);
  });

  it('writes nothing for a project of another session', () => {
    const other = project();
    other.source = { ...other.source, sessionId: '00000000-0000-4000-8000-000000000001' };
    writeDraft(SESSION_ID, other);
    expect(localStorage.getItem(key)).toBeNull();
  });

  const good = () => ({ schemaVersion: 1, sessionId: SESSION_ID, project: project({ revision: 2 }) });
  it.each<[string, unknown]>([
    ['text that is no JSON', '{'],
    ['another draft schema', { ...good(), schemaVersion: 2 }],
    ['another session', { ...good(), sessionId: '00000000-0000-4000-8000-000000000001' }],
    ['a project of another schema', { ...good(), project: { ...good().project, schemaVersion: 1 } }],
    ['a negative revision', { ...good(), project: { ...good().project, revision: -1 } }],
    ['a fractional revision', { ...good(), project: { ...good().project, revision: 1.5 } }],
    ['a source of another session', { ...good(), project: { ...good().project, source: { sessionId: 'x' } } }],
  ])('removes a draft with %s', (_case, stored) => {
    localStorage.setItem(key, typeof stored === 'string' ? stored : JSON.stringify(stored));
    expect(readDraft(SESSION_ID)).toBeNull();
    expect(localStorage.getItem(key)).toBeNull();
  });

  it('keeps a draft newer than the stored revision', () => {
    writeDraft(SESSION_ID, project({ revision: 5 }));
    removeDraftUnlessNewer(SESSION_ID, 4);
    expect(readDraft(SESSION_ID)).not.toBeNull();
    removeDraftUnlessNewer(SESSION_ID, 5);
    expect(readDraft(SESSION_ID)).toBeNull();
  });
});

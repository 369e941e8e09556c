import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { clip, interactionLayer, project, SESSION_ID, zoom } from './testProject';
import type { CaptionResult, VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';
import VideoEditorApp from './VideoEditorApp';

const commandError = { code: 'captionFailed', message: 'native detail', recoverable: true };

function editorClient(stored: VideoEditProject, overrides: Partial<VideoEditorClient> = {}) {
  const saved: VideoEditProject[] = [];
  const client = {
    loadProject: vi.fn(() => Promise.resolve(stored)),
    saveProject: vi.fn((_id: string, p: VideoEditProject) => {
      saved.push(p);
      return Promise.resolve(p);
    }),
    loadWaveform: vi.fn(() => new Promise(() => {})),
    loadInteractionEvents: vi.fn(() => Promise.resolve([])),
    defaultExportName: vi.fn(() => Promise.resolve('edit.mp4')),
    chooseExportDestination: vi.fn(() => Promise.resolve(null)),
    exportProject: vi.fn(),
    cancelExport: vi.fn(() => Promise.resolve()),
    prepareNarration: vi.fn(() => new Promise(() => {})),
    cancelNarration: vi.fn(() => Promise.resolve()),
    generateCaptions: vi.fn(),
    cancelCaptions: vi.fn(() => Promise.resolve()),
    generateAutoFocus: vi.fn(),
    videoSource: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
    ...overrides,
  } as unknown as VideoEditorClient;
  return { client, saved };
}

const recordingClient = {
  recordingMarkers: () => Promise.resolve([]),
  recordingRejectedRanges: () => Promise.resolve([]),
  discardRecording: () => Promise.resolve(null),
  closeRecordingWindow: () => Promise.resolve(null),
};

async function openTool(client: VideoEditorClient, tool: string) {
  render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={client} />);
  await act(async () => {});
  fireEvent.click(screen.getByRole('button', { name: tool }));
}

const revision = () => Number(document.querySelector('main')?.getAttribute('data-revision'));
const panelStatus = (tool: string) => document.querySelector(`[data-panel="${tool}"] [role="status"]`)?.textContent ?? null;

beforeEach(() => localStorage.clear());

describe('caption generation', () => {
  const ready = (cues: CaptionResult['cues']): CaptionResult => ({ schemaVersion: 1, status: 'ready', cues });

  it.each<[string, () => Promise<unknown>, string]>([
    ['no usable cue', () => Promise.resolve(ready([{ startMs: 0, endMs: 50_000, text: 'x' }])), 'No speech was found in the selected audio and clips. Existing captions are kept.'],
    ['a missing model', () => Promise.resolve({ schemaVersion: 1, status: 'modelUnavailable', cues: [] }), 'This language is unavailable for offline recognition on this computer. Existing captions are kept.'],
    ['too long a recording', () => Promise.resolve({ schemaVersion: 1, status: 'tooLong', cues: [] }), 'Use a recording under 2 hours and 2,048 captions.'],
    ['no speech', () => Promise.resolve({ schemaVersion: 1, status: 'noSpeech', cues: [] }), 'No speech was found in the selected audio and clips. Existing captions are kept.'],
    ['an unknown status', () => Promise.resolve({ schemaVersion: 1, status: 'odd', cues: [] }), 'Offline recognition failed. Existing captions are kept; you can retry.'],
    ['a failure', () => Promise.reject(commandError), 'Offline recognition failed. Existing captions are kept; you can retry.'],
  ])('reports %s and keeps the project', async (_case, answer, message) => {
    const { client } = editorClient(project(), { generateCaptions: vi.fn(answer) as never });
    await openTool(client, 'Captions');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate offline' })));
    expect(panelStatus('captions')).toBe(message);
    expect(revision()).toBe(0);
  });

  it('captions only the clips that keep the microphone, in the chosen language', async () => {
    const stored = project({ clips: [clip('a', 0, 4000, { mutedRoles: ['microphone'] }), clip('b', 4000, 10_000)] });
    const generateCaptions = vi.fn(() => Promise.resolve(ready([{ startMs: 1000, endMs: 2000, text: 'muted' }, { startMs: 5000, endMs: 6000, text: 'heard' }])));
    const { client } = editorClient(stored, { generateCaptions });
    await openTool(client, 'Captions');
    fireEvent.change(screen.getByRole('combobox', { name: 'Language' }), { target: { value: 'zh-CN' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate offline' })));
    expect(generateCaptions.mock.calls[0]?.slice(3)).toEqual(['zh-CN', 'microphone']);
    expect(revision()).toBe(1);
    expect((screen.getByRole('textbox', { name: 'Text' }) as HTMLTextAreaElement).value).toBe('heard');
    expect(screen.getByRole('button', { name: 'Regenerate' })).toBeTruthy();
  });

  it('cancels on Escape, ending the activity without touching the project', async () => {
    const { client } = editorClient(project(), { generateCaptions: vi.fn(() => new Promise(() => {})) as never });
    await openTool(client, 'Captions');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate offline' })));
    expect(panelStatus('captions')).toBe('Recognizing speech on this computer…');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(client.cancelCaptions).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('heading', { name: 'Captions' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Export video/ })).toHaveProperty('disabled', false);
  });
});

describe('the caption editor', () => {
  const caption = (id: string, startMs: number, endMs: number, text: string) => ({
    id,
    kind: 'text',
    startMs,
    endMs,
    text,
    rect: { x: 0.08, y: 0.78, width: 0.84, height: 0.14 },
    color: '#FFFFFFFF',
    backgroundColor: '#000000FF',
    fontScale: 0.045,
    visible: true,
    anchor: 'canvas',
  });

  it.each([
    ['joins captions 900 ms apart', 900, null, 'one two'],
    ['refuses captions 1,200 ms apart', 1200, 'Check the text and times. Captions must contain text and cannot overlap.', 'one'],
  ])('%s', async (_case, gap, refusal, text) => {
    const stored = project({ overlays: [caption('caption-en-1', 0, 1000, 'one'), caption('caption-en-2', 1000 + gap, 3000, 'two')] });
    const { client } = editorClient(stored);
    await openTool(client, 'Captions');
    fireEvent.click(screen.getByRole('button', { name: 'Merge with next' }));
    expect(document.querySelector('[data-panel="captions"] [role="alert"]')?.textContent ?? null).toBe(refusal);
    expect((screen.getByRole('textbox', { name: 'Text' }) as HTMLTextAreaElement).value).toBe(text);
  });

  it('applies a text edit when the field loses focus', async () => {
    const stored = project({ overlays: [caption('caption-en-1', 0, 1000, 'one')] });
    const { client } = editorClient(stored);
    await openTool(client, 'Captions');
    const field = screen.getByRole('textbox', { name: 'Text' });
    fireEvent.change(field, { target: { value: 'uno' } });
    fireEvent.blur(field);
    expect(revision()).toBe(1);
    expect((screen.getByRole('textbox', { name: 'Text' }) as HTMLTextAreaElement).value).toBe('uno');
  });
});

describe('narration audio', () => {
  it('cancels a preparation whose strength changed and starts the next one', async () => {
    const { client } = editorClient(project({ narrationAudio: { strength: 0.5 } }));
    await openTool(client, 'Audio');
    expect(panelStatus('audio')).toBe('Preparing audio locally… Choose Original to cancel.');
    const first = vi.mocked(client.prepareNarration).mock.calls[0]?.[1];
    fireEvent.change(screen.getByRole('slider', { name: 'Strength: 50%' }), { target: { value: '0.75' } });
    expect(vi.mocked(client.cancelNarration).mock.calls).toEqual([[SESSION_ID, first]]);
    expect(vi.mocked(client.prepareNarration).mock.calls.map(([, , p]) => p.narrationAudio)).toEqual([{ strength: 0.5 }, { strength: 0.75 }]);
    expect(screen.getByRole('slider', { name: 'Strength: 75%' })).toBeTruthy();
  });

  it('offers Retry after a failed preparation and comes back at the last strength', async () => {
    const prepareNarration = vi.fn().mockRejectedValueOnce(commandError).mockResolvedValue('/cache/narration.mp4');
    const { client } = editorClient(project({ narrationAudio: { strength: 0.75 } }), { prepareNarration });
    await openTool(client, 'Audio');
    expect(panelStatus('audio')).toMatch(/^Audio could not be prepared/);
    await act(async () => fireEvent.click(within(document.querySelector<HTMLElement>('[data-panel="audio"]')!).getByRole('button', { name: 'Retry' })));
    expect(panelStatus('audio')).toBe('Reduce background noise, balance voice volume and lower system audio during speech. Sources stay unchanged.');
    fireEvent.click(screen.getByRole('radio', { name: 'Original' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Clear narration' }));
    expect(screen.getByRole('slider', { name: 'Strength: 75%' })).toBeTruthy();
  });
});

describe('auto focus', () => {
  const stored = project({ overlays: [interactionLayer(0, 10_000)] });
  const events = [{ kind: 'click', timestampMs: 2000 }, { kind: 'cursor', timestampMs: 2000 }];
  const generated = { ...stored, revision: 1, overlays: [...stored.overlays, zoom('auto-focus-1', 1500, 3000, { scale: 2.5 })] };

  it.each<[string, () => Promise<unknown>, number, string]>([
    ['replaces the project with new shots', () => Promise.resolve(generated), 1, 'Nearby clicks share a steady shot, then return to overview. Adjust each shot or turn them off; original footage stays unchanged.'],
    ['keeps the project for an answer without shots', () => Promise.resolve({ ...stored, revision: 1 }), 0, 'No suitable clicks in this passage. Existing manual effects are kept.'],
    ['keeps the project on a failure', () => Promise.reject(commandError), 0, 'Could not generate focus shots. Your edits are unchanged. Try again.'],
  ])('%s', async (_case, answer, revisionAfter, message) => {
    const { client } = editorClient(stored, { loadInteractionEvents: vi.fn(() => Promise.resolve(events)), generateAutoFocus: vi.fn(answer) as never });
    await openTool(client, 'Focus');
    await act(async () => fireEvent.click(screen.getByRole('checkbox', { name: 'Focus on clicks' })));
    expect(vi.mocked(client.generateAutoFocus).mock.calls[0]?.slice(2)).toEqual([2.5, false]);
    expect([revision(), panelStatus('focus')]).toEqual([revisionAfter, message]);
  });

  it('refuses a shot shorter than 0.8 s with the range sentence', async () => {
    const { client } = editorClient(generated, { loadInteractionEvents: vi.fn(() => Promise.resolve(events)) });
    await openTool(client, 'Focus');
    const end = screen.getByRole('spinbutton', { name: 'End (s)' });
    fireEvent.change(end, { target: { value: '2.2' } });
    fireEvent.blur(end);
    expect(panelStatus('focus')).toBe('Keep the shot within one passage, at least 0.8 seconds long, and clear of other zooms.');
    expect(revision()).toBe(1);
  });
});

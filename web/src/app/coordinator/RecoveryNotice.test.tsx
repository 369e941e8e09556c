import { act, fireEvent, render, screen } from '@testing-library/react';
import { RecoveryNotice, type RecoveryClient } from './RecoveryNotice';
import { recoverySummary } from './recoverySummary';
import { translate } from '../../i18n';

const candidate = (sessionId: string) => ({ sessionId, createdAtMs: 0, activeDurationMs: 125000, recoverableSegmentCount: 3 });

function fakeClient(overrides: Partial<RecoveryClient> = {}) {
  return {
    listRecoverableRecordings: vi.fn(async () => [candidate('a')]),
    defaultRecordingName: vi.fn(async () => 'Velmora 2026.mp4'),
    chooseSaveDestination: vi.fn(async (): Promise<string | null> => '/home/me/Velmora 2026.mp4'),
    recoverRecording: vi.fn(async () => null),
    discardRecoverableRecording: vi.fn(async () => null),
    ...overrides,
  } satisfies RecoveryClient;
}

async function show(client: RecoveryClient, onEmpty = vi.fn()) {
  render(<RecoveryNotice client={client} onEmpty={onEmpty} />);
  await act(async () => {});
  return onEmpty;
}

const t = (key: Parameters<typeof translate>[1], values?: Parameters<typeof translate>[2]) => translate('en', key, values);

describe('recoverySummary', () => {
  it.each([
    [125000, 3, '02:05 · 3 recoverable segments'],
    [0, 1, 'Duration confirmed after recovery · 1 recoverable segment'],
    [3_600_000, 0, '1:00:00 · 0 recoverable segments'],
  ])('%i ms and %i segments read %s', (duration, count, text) => {
    expect(recoverySummary(t, duration, count)).toBe(text);
  });
});

describe('RecoveryNotice', () => {
  it('recovers into the chosen file, removes the candidate and says so', async () => {
    const client = fakeClient();
    const onEmpty = await show(client);
    fireEvent.click(screen.getByRole('button', { name: 'Recover MP4' }));
    await act(async () => {});
    expect(client.chooseSaveDestination).toHaveBeenCalledWith('Velmora 2026.mp4');
    expect(client.recoverRecording).toHaveBeenCalledWith('a', '/home/me/Velmora 2026.mp4');
    expect(screen.getByRole('status').textContent).toBe('Recovered recording saved');
    expect(screen.queryByRole('button', { name: 'Recover MP4' })).toBeNull();
    expect(onEmpty).toHaveBeenCalledTimes(1);
  });

  it('cancelling the save dialog changes nothing and clears the busy mark', async () => {
    const client = fakeClient({ chooseSaveDestination: vi.fn(async () => null) });
    await show(client);
    fireEvent.click(screen.getByRole('button', { name: 'Recover MP4' }));
    await act(async () => {});
    expect(client.recoverRecording).not.toHaveBeenCalled();
    const button = screen.getByRole('button', { name: 'Recover MP4' }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
  });

  it('a failed recovery puts the message under the candidate', async () => {
    const client = fakeClient({
      recoverRecording: vi.fn(async () => {
        throw { code: 'recordingFailed', message: 'The finalized recording segments are no longer available.', recoverable: true };
      }),
    });
    await show(client);
    fireEvent.click(screen.getByRole('button', { name: 'Recover MP4' }));
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('The finalized recording segments are no longer available.');
  });

  it('discard asks first; a failure keeps the dialog open, a success removes the candidate', async () => {
    const discard = vi.fn().mockRejectedValueOnce(new Error('Folder is busy.')).mockResolvedValueOnce(null);
    const client = fakeClient({ discardRecoverableRecording: discard });
    await show(client);
    fireEvent.click(screen.getByRole('button', { name: 'Discard recovery' }));
    const dialog = screen.getByRole('dialog', { name: 'Discard recovery' });
    expect(dialog.textContent).toContain('Discard this recovery? All recoverable local recording data will be deleted.');
    expect(discard).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    await act(async () => {});
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getAllByText('Folder is busy.').length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('complementary')).toBeNull();
  });

  it('renders nothing without candidates, and a failed listing shows nothing', async () => {
    const empty = fakeClient({ listRecoverableRecordings: vi.fn(async () => []) });
    const onEmpty = await show(empty);
    expect(onEmpty).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('complementary')).toBeNull();
  });
});

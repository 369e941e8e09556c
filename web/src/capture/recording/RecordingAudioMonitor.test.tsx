import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate, type MessageKey } from '../../i18n';
import { diskText, RecordingAudioMonitor, type RecordingAudioMonitorProps } from './RecordingAudioMonitor';
import { levelsOf } from './useAudioMeters';

const t = (key: MessageKey) => translate('en', key);

describe('levels and disk text', () => {
  it.each([
    [[0, 0, 0, 0], 0, 0],
    [[0.5, -0.5, 0.5, -0.5], 0.5, 0.5],
    [[1, 0, 0, 0], 0.5, 1],
  ])('levelsOf(%j) is rms %d, peak %d', (values, rms, peak) => {
    const levels = levelsOf(Float32Array.from(values));
    expect(levels.rms).toBeCloseTo(rms);
    expect(levels.peak).toBeCloseTo(peak);
  });

  it.each<[number | null, string]>([
    [null, 'Checking…'],
    [0, 'Unknown'],
    [-5, 'Unknown'],
    [12.34 * 1024 ** 3, '12.3 GB'],
  ])('diskText(%s) is %s', (bytes, text) => {
    expect(diskText(bytes, t)).toBe(text);
  });
});

describe('RecordingAudioMonitor', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const props = (patch: Partial<RecordingAudioMonitorProps>): RecordingAudioMonitorProps => ({
    compact: true,
    microphoneEnabled: false,
    systemAudioEnabled: true,
    microphonePermission: 'granted',
    microphoneDevice: null,
    displayId: 'main',
    client: {},
    openMicrophoneStream: vi.fn(),
    ...patch,
  });
  const health = () => screen.getByText('System audio level').parentElement!.getAttribute('data-health');

  it('asks for system audio one request at a time, 120 ms after each answer', async () => {
    const sampleSystemAudio = vi.fn().mockResolvedValue({ rms: 0.2, peak: 0.5, sampleCount: 480 });
    const releases = { waitForRelease: vi.fn() };
    render(<RecordingAudioMonitor {...props({ client: { sampleSystemAudio }, releases })} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(sampleSystemAudio).toHaveBeenCalledTimes(1);
    expect(sampleSystemAudio).toHaveBeenCalledWith('main');
    await act(() => vi.advanceTimersByTimeAsync(119));
    expect(sampleSystemAudio).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(sampleSystemAudio).toHaveBeenCalledTimes(2);
    expect(releases.waitForRelease).toHaveBeenCalledTimes(2);
    expect(health()).toBe('checking');
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(health()).toBe('healthy');
  });

  it('shows no input after a failed or malformed answer, and keeps asking', async () => {
    const sampleSystemAudio = vi.fn().mockRejectedValueOnce(new Error('busy')).mockResolvedValueOnce({ rms: 'x', peak: 1 });
    render(<RecordingAudioMonitor {...props({ client: { sampleSystemAudio } })} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(health()).toBe('noInput');
    await act(() => vi.advanceTimersByTimeAsync(120));
    expect(sampleSystemAudio).toHaveBeenCalledTimes(2);
    expect(health()).toBe('noInput');
  });

  it('shows the disk space and a microphone test that fails without a recorder', async () => {
    const recordingAvailableBytes = vi.fn().mockResolvedValue(2 * 1024 ** 3);
    const openMicrophoneStream = vi.fn().mockRejectedValue(new Error('no device'));
    render(
      <RecordingAudioMonitor
        {...props({
          compact: false,
          systemAudioEnabled: false,
          microphoneEnabled: true,
          microphoneDevice: { id: 'm', name: 'Mic' },
          client: { recordingAvailableBytes },
          openMicrophoneStream,
        })}
      />,
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('Disk available: 2.0 GB')).toBeTruthy();
    expect(screen.getByText('Microphone level').parentElement!.getAttribute('data-health')).toBe('noInput');
    act(() => screen.getByRole('button', { name: 'Record 3-second mic test' }).click());
    expect(screen.getByRole('alert').textContent).toBe('The microphone test could not be played back.');
  });
});

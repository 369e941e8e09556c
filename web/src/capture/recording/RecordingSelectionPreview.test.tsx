import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { defaultRecordingSettings, type RecordingSettings } from '../../shared/defaults';
import { RecordingSelectionPreview, shortcutBadgeText } from './RecordingSelectionPreview';

describe('shortcutBadgeText', () => {
  const key = (patch: Partial<Parameters<typeof shortcutBadgeText>[0]>) =>
    shortcutBadgeText({ key: 'k', metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...patch });
  it.each<[string, Partial<Parameters<typeof shortcutBadgeText>[0]>, string | null]>([
    ['Control and a letter', { ctrlKey: true }, 'Control+K'],
    ['every modifier in order', { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }, 'Super+Control+Alt+Shift+K'],
    ['a digit', { key: '7', altKey: true }, 'Alt+7'],
    ['Shift alone is typing', { shiftKey: true }, null],
    ['no modifier', {}, null],
    ['a named key', { key: 'Enter', ctrlKey: true }, null],
  ])('%s', (_name, patch, text) => {
    expect(key(patch)).toBe(text);
  });
});

function mount(initial: Partial<RecordingSettings> = {}) {
  const changes: RecordingSettings[] = [];
  function Host() {
    const [settings, setSettings] = useState<RecordingSettings>({
      ...defaultRecordingSettings,
      systemAudio: false,
      camera: true,
      ...initial,
    });
    return (
      <RecordingSelectionPreview
        rect={{ x: 0, y: 0, width: 1000, height: 500 }}
        scale={1}
        settings={settings}
        cameraPermission="denied"
        microphonePermission="denied"
        displayId="main"
        client={{ inputDevices: vi.fn().mockResolvedValue({ microphones: [], cameras: [] }) }}
        interactive
        diagnosticsOpen={false}
        disabled={false}
        onChange={(next) => {
          changes.push(next);
          setSettings(next);
        }}
      />
    );
  }
  render(<Host />);
  return { changes, placement: () => changes[changes.length - 1]?.presentation.cameraPlacement };
}

describe('RecordingSelectionPreview', () => {
  it('drags the camera to the far right and back where it started on a cancel', () => {
    const { placement, changes } = mount();
    const camera = screen.getByRole('group', { name: 'Move camera · arrow keys to adjust' });
    fireEvent.pointerDown(camera, { button: 0, pointerId: 1, clientX: 500, clientY: 200 });
    fireEvent.pointerMove(camera, { pointerId: 1, clientX: 5_000, clientY: 200 });
    expect(placement()?.x).toBe(10_000);
    fireEvent.pointerCancel(camera, { pointerId: 1 });
    expect(changes[changes.length - 1]!.presentation.cameraPlacement).toBeUndefined();
  });

  it('moves the camera by 1 point, or 10 with Shift', () => {
    const { placement } = mount({ presentation: { ...defaultRecordingSettings.presentation, cameraPlacement: { x: 5_000, y: 5_000 } } });
    const camera = screen.getByRole('group', { name: 'Move camera · arrow keys to adjust' });
    // 1000 x 500 output: the box is 200 x 150, so the free width is 800 points.
    fireEvent.keyDown(camera, { key: 'ArrowRight', shiftKey: true });
    expect(placement()).toEqual({ x: Math.round((410 / 800) * 10_000), y: 5_000 });
    fireEvent.keyDown(camera, { key: 'ArrowUp' });
    expect(placement()).toEqual({ x: Math.round((410 / 800) * 10_000), y: Math.round((174 / 350) * 10_000) });
  });

  it('shows a shortcut badge for 1,200 ms and a click ring for 650 ms', () => {
    vi.useFakeTimers();
    try {
      mount({ camera: false, recordKeyboardShortcuts: true, showMouseClicks: true });
      const area = screen.getByLabelText('Preview settings');
      fireEvent.keyDown(area, { key: 'p', ctrlKey: true, shiftKey: true });
      expect(screen.getByRole('status').textContent).toBe('Control+Shift+P');
      fireEvent.pointerDown(area, { clientX: 10, clientY: 10 });
      expect(area.querySelector('.capture-selection-preview__click')).not.toBeNull();
      act(() => vi.advanceTimersByTime(650));
      expect(area.querySelector('.capture-selection-preview__click')).toBeNull();
      expect(screen.getByRole('status')).toBeTruthy();
      act(() => vi.advanceTimersByTime(550));
      expect(screen.queryByRole('status')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('summarises the output the recording will have', () => {
    mount({ camera: false, frameRate: 60, codec: 'hevc', quality: 'standard', outputScale: '720p' });
    expect(screen.getByText('1000 × 500 · 60 FPS')).toBeTruthy();
    expect(screen.getByText('HEVC · Standard')).toBeTruthy();
  });
});

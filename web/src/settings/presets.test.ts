import { addPreset, newPresetId, removePreset, selectPreset, updatePresetFromCurrent, withRecording } from './presets';
import type { SettingsDocument } from './settingsDocument';

const doc = (change: Partial<SettingsDocument> = {}): SettingsDocument => ({
  theme: 'system',
  language: 'en',
  recording: { frameRate: 30, microphone: false },
  recordingPresets: [],
  activeRecordingPresetId: null,
  ...change,
});

describe('recording presets', () => {
  it('adds a copy of the current recording and makes it active, up to 16', () => {
    let settings = doc();
    for (let i = 1; i <= 17; i += 1) settings = addPreset(settings, `Recording preset ${i}`, `id-${i}`);
    expect(settings.recordingPresets).toHaveLength(16);
    expect(settings.activeRecordingPresetId).toBe('id-16');
    // The preset holds a copy: editing the recording later leaves other presets alone.
    settings.recording!.frameRate = 60;
    expect(settings.recordingPresets![0]!.settings.frameRate).toBe(30);
  });

  it('a recording change follows into the active preset only', () => {
    let settings = addPreset(addPreset(doc(), 'A', 'a'), 'B', 'b');
    settings = withRecording(settings, { frameRate: 60, microphone: true });
    expect(settings.recordingPresets!.map((p) => p.settings.frameRate)).toEqual([30, 60]);
    settings = withRecording(removePreset(settings, 'b'), { frameRate: 15 });
    expect(settings.activeRecordingPresetId).toBeNull();
    expect(settings.recordingPresets!.map((p) => p.settings.frameRate)).toEqual([30]);
  });

  it('using a preset loads its settings; an unknown id changes nothing', () => {
    let settings = addPreset(doc(), 'A', 'a');
    settings = withRecording({ ...settings, activeRecordingPresetId: null }, { frameRate: 60 });
    const used = selectPreset(settings, 'a');
    expect([used.activeRecordingPresetId, used.recording?.frameRate]).toEqual(['a', 30]);
    expect(selectPreset(settings, 'nope')).toBe(settings);
    expect(updatePresetFromCurrent(settings, 'a').recordingPresets![0]!.settings.frameRate).toBe(60);
  });

  it('falls back to a counter id where the page has no UUID generator', () => {
    const first = newPresetId(null);
    const second = newPresetId(null);
    expect(first).toMatch(/^00000000-0000-4000-8000-\d{12}$/);
    expect(Number(second.slice(-12))).toBe(Number(first.slice(-12)) + 1);
    expect(newPresetId({ randomUUID: () => '6f1c1e2a-1111-4222-8333-444455556666' })).toBe('6f1c1e2a-1111-4222-8333-444455556666');
  });
});

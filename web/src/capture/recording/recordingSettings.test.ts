import { describe, expect, it } from 'vitest';
import { defaultRecordingSettings, type RecordingSettings } from '../../shared/defaults';
import type { AppSettings } from '../../shared/types';
import {
  effectiveRecordingSettings,
  initialRecordingSettings,
  mergeRecordingSettings,
  withRecordingSettings,
  type RecordingCapabilities,
} from './recordingSettings';

const all: RecordingCapabilities = { microphone: true, systemAudio: true, camera: true, cursorCapture: true, clickFeedback: true };
const none: RecordingCapabilities = { microphone: false, systemAudio: false, camera: false, cursorCapture: false, clickFeedback: false };
const sourcesOn: Partial<RecordingSettings> = {
  microphone: true,
  microphoneDeviceId: 'mic-1',
  camera: true,
  cameraDeviceId: 'cam-1',
  showsCursor: true,
  showMouseClicks: true,
  systemAudio: true,
};

describe('effectiveRecordingSettings', () => {
  it('keeps stored sources the desktop offers', () => {
    expect(effectiveRecordingSettings({ ...sourcesOn, frameRate: 60 }, all)).toEqual({
      ...defaultRecordingSettings,
      ...sourcesOn,
      frameRate: 60,
    });
  });

  it('switches off every source the desktop lacks and keeps the rest', () => {
    const effective = effectiveRecordingSettings({ ...sourcesOn, frameRate: 15 }, none);
    expect(effective).toMatchObject({
      microphone: false,
      systemAudio: false,
      camera: false,
      showsCursor: false,
      showMouseClicks: false,
      microphoneDeviceId: 'mic-1',
      frameRate: 15,
    });
  });

  it('repairs a broken presentation, follow flag and codec', () => {
    const stored = { presentation: { cursorStyle: 'dark' }, cursorFollow: 'yes', codec: '' } as unknown as Partial<RecordingSettings>;
    expect(effectiveRecordingSettings(stored, all)).toMatchObject({
      presentation: defaultRecordingSettings.presentation,
      cursorFollow: false,
      codec: 'h264',
    });
    expect(effectiveRecordingSettings(null, all)).toEqual(defaultRecordingSettings);
  });
});

describe('mergeRecordingSettings', () => {
  it('keeps the stored choices of sources the desktop lacks', () => {
    const stored = { ...defaultRecordingSettings, ...sourcesOn, cameraPosition: 'topLeft' };
    const edited = { ...effectiveRecordingSettings(stored, none), frameRate: 60, cameraPosition: 'bottomLeft' };
    expect(mergeRecordingSettings(edited, stored, none)).toEqual({ ...stored, frameRate: 60 });
  });

  it('takes every edit when the desktop has all sources', () => {
    const edited = { ...defaultRecordingSettings, microphone: true, camera: false };
    expect(mergeRecordingSettings(edited, { ...defaultRecordingSettings, camera: true }, all)).toEqual(edited);
  });
});

describe('presets', () => {
  const document = (active: string | null): AppSettings =>
    ({
      theme: 'system',
      language: 'system',
      recording: { ...defaultRecordingSettings, frameRate: 30 },
      recordingPresets: [
        { id: 'p1', name: 'Talk', settings: { ...defaultRecordingSettings, frameRate: 15 } },
        { id: 'p2', name: 'Demo', settings: { ...defaultRecordingSettings, frameRate: 60 } },
      ],
      activeRecordingPresetId: active,
    }) as AppSettings;

  it.each([
    ['the active preset', 'p2', 60, 'p2'],
    ['the document without a preset', null, 30, null],
    ['the document when the active id is unknown', 'gone', 30, null],
  ])('starts from %s', (_name, active, frameRate, presetId) => {
    const initial = initialRecordingSettings(document(active), all);
    expect(initial.settings.frameRate).toBe(frameRate);
    expect(initial.presetId).toBe(presetId);
  });

  it('writes an edit to both recording and the chosen preset only', () => {
    const edited = { ...defaultRecordingSettings, frameRate: 60, quality: 'standard' };
    const saved = withRecordingSettings(document(null), edited, 'p1', all);
    expect(saved.recording).toEqual(edited);
    expect(saved.activeRecordingPresetId).toBe('p1');
    expect(saved.recordingPresets).toEqual([
      { id: 'p1', name: 'Talk', settings: edited },
      { id: 'p2', name: 'Demo', settings: { ...defaultRecordingSettings, frameRate: 60 } },
    ]);
  });
});

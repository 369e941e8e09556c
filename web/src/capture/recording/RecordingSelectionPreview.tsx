// What the recording will look like, drawn over the selection: the output
// size, the camera box that can be moved, and previews of the cursor, clicks
// and shortcut badges as the person tries them inside the area.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import { defaultRecordingPresentation, type RecordingSettings } from '../../shared/defaults';
import { shortcutLabel } from '../../shared/format';
import type { PermissionStatus } from '../../shared/types';
import type { CameraPreviewSession } from './cameraPreviewSession';
import type { InputDevice, InputDevices } from './checkRecordingInputs';
import { openMicrophoneStream } from './mediaStreams';
import { RecordingAudioMonitor, type AudioMonitorClient } from './RecordingAudioMonitor';
import { RecordingCameraPreview } from './RecordingCameraPreview';
import { cameraPlacementFor, cameraRect, recordingOutputSize, type AreaRect } from './recordingGeometry';

export const CLICK_RING_MS = 650;
export const SHORTCUT_BADGE_MS = 1_200;
const CURSOR_PATH = 'M1 1 10 34 17 24 28 41 34 37 23 20 34 18Z';

export type SelectionPreviewClient = AudioMonitorClient & { inputDevices?: () => Promise<InputDevices> };

export type RecordingSelectionPreviewProps = {
  rect: AreaRect;
  scale: number;
  settings: RecordingSettings;
  cameraPermission: PermissionStatus;
  microphonePermission: PermissionStatus;
  displayId: string | null;
  client: SelectionPreviewClient;
  interactive: boolean;
  diagnosticsOpen: boolean;
  disabled: boolean;
  onChange: (settings: RecordingSettings) => void;
  cameraSession?: CameraPreviewSession | null;
  microphoneStreamFactory?: (device: Pick<InputDevice, 'id' | 'name'>) => Promise<MediaStream>;
};

/** The badge for a key press, or null when it is not a shortcut that is shown. */
export function shortcutBadgeText(event: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>): string | null {
  if (!(event.metaKey || event.ctrlKey || event.altKey)) return null;
  if (!/^[a-z0-9]$/i.test(event.key)) return null;
  const held = [
    event.metaKey && 'Command',
    event.ctrlKey && 'Control',
    event.altKey && 'Alt',
    event.shiftKey && 'Shift',
  ].filter((name): name is string => Boolean(name));
  return shortcutLabel([...held, event.key.toUpperCase()].join('+'));
}

type Ring = { x: number; y: number; id: number };
type Drag = { pointerId: number; startX: number; startY: number; box: AreaRect; settings: RecordingSettings };

export function RecordingSelectionPreview(props: RecordingSelectionPreviewProps): ReactElement {
  const { t } = useI18n();
  const { rect, settings, interactive, disabled } = props;
  const presentation = settings.presentation ?? defaultRecordingPresentation;
  const output = recordingOutputSize(rect, props.scale, settings.outputScale);
  const box = cameraRect(output, settings);
  const fraction = { x: box.x / output.width, y: box.y / output.height, width: box.width / output.width, height: box.height / output.height };

  const [devices, setDevices] = useState<InputDevices | null>(null);
  const [listing, setListing] = useState(0);
  const wantsDevices = settings.camera || settings.microphone;
  const listDevices = props.client.inputDevices;
  useEffect(() => {
    if (!wantsDevices || !listDevices) return;
    let live = true;
    listDevices().then(
      (list) => live && setDevices(list),
      () => live && setDevices({ microphones: [], cameras: [] }),
    );
    return () => {
      live = false;
    };
  }, [wantsDevices, listDevices, listing]);
  const pick = (list: InputDevice[] | undefined, id: string | null) => list?.find((d) => d.id === id) ?? list?.[0] ?? null;
  const camera = pick(devices?.cameras, settings.cameraDeviceId);
  const microphone = pick(devices?.microphones, settings.microphoneDeviceId);

  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [ring, setRing] = useState<Ring | null>(null);
  const [badge, setBadge] = useState<{ text: string; id: number } | null>(null);
  useEffect(() => {
    if (!ring) return;
    const timer = setTimeout(() => setRing(null), CLICK_RING_MS);
    return () => clearTimeout(timer);
  }, [ring]);
  useEffect(() => {
    if (!badge) return;
    const timer = setTimeout(() => setBadge(null), SHORTCUT_BADGE_MS);
    return () => clearTimeout(timer);
  }, [badge]);
  const counter = useRef(0);
  const element = useRef<HTMLDivElement | null>(null);
  const local = (event: PointerEvent) => {
    const bounds = element.current?.getBoundingClientRect();
    return { x: event.clientX - (bounds?.left ?? 0), y: event.clientY - (bounds?.top ?? 0) };
  };

  const drag = useRef<Drag | null>(null);
  const endDrag = (restore: boolean) => {
    const current = drag.current;
    drag.current = null;
    if (restore && current) props.onChange(current.settings);
  };
  const place = (delta: { x: number; y: number }, from: AreaRect = fraction, base: RecordingSettings = settings) =>
    props.onChange({ ...base, presentation: { ...presentation, cameraPlacement: cameraPlacementFor(from, delta) } });

  const cursorShown = interactive && settings.showsCursor && presentation.cursorStyle !== 'system' && pointer !== null;
  const cursorWidth = (rect.height * 0.032 * presentation.cursorScale) / 100;
  const dark = presentation.cursorStyle === 'dark';
  const audioShown = props.diagnosticsOpen || settings.microphone || settings.systemAudio;

  return (
    <div
      ref={element}
      className="capture-selection-preview"
      style={{ position: 'absolute', left: rect.x, top: rect.y, width: rect.width, height: rect.height, zIndex: 9, pointerEvents: interactive ? 'auto' : 'none' }}
      tabIndex={interactive ? 0 : -1}
      aria-label={t('recording.previewSettings')}
      data-cursor={settings.showsCursor ? presentation.cursorStyle : 'hidden'}
      onKeyDown={(event) => {
        if (!interactive || event.nativeEvent.isComposing || event.key === 'Escape' || event.key === 'Tab') return;
        event.stopPropagation();
        if (!settings.recordKeyboardShortcuts) return;
        const text = shortcutBadgeText(event);
        if (text === null) return;
        event.preventDefault();
        setBadge({ text, id: ++counter.current });
      }}
      onPointerMove={(event) => interactive && setPointer(local(event))}
      onPointerLeave={() => setPointer(null)}
      onPointerDown={(event) => {
        if (!interactive || event.target !== event.currentTarget) return;
        event.currentTarget.focus();
        if (settings.showMouseClicks) setRing({ ...local(event), id: ++counter.current });
      }}
    >
      {settings.camera ? (
        <div
          className={`capture-selection-preview__camera${presentation.cameraBorder ? ' capture-selection-preview__camera--border' : ''}`}
          style={{
            position: 'absolute',
            left: `${fraction.x * 100}%`,
            top: `${fraction.y * 100}%`,
            width: `${fraction.width * 100}%`,
            height: `${fraction.height * 100}%`,
          }}
          role="group"
          aria-label={t('recording.moveCamera')}
          tabIndex={disabled ? -1 : 0}
          onPointerDown={(event) => {
            if (disabled || event.button !== 0 || (event.target as HTMLElement).closest('button')) return;
            event.stopPropagation();
            event.currentTarget.setPointerCapture?.(event.pointerId);
            drag.current = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, box: fraction, settings };
          }}
          onPointerMove={(event) => {
            const current = drag.current;
            if (!current || current.pointerId !== event.pointerId) return;
            place(
              { x: (event.clientX - current.startX) / rect.width, y: (event.clientY - current.startY) / rect.height },
              current.box,
              current.settings,
            );
          }}
          onPointerUp={() => endDrag(false)}
          onPointerCancel={() => endDrag(true)}
          onLostPointerCapture={() => drag.current && endDrag(true)}
          onKeyDown={(event) => {
            if (event.key === 'Escape' && drag.current) {
              event.stopPropagation();
              endDrag(true);
              return;
            }
            if (disabled) return;
            const step = event.shiftKey ? 10 : 1;
            const moves: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
            const move = moves[event.key];
            if (!move) return;
            event.preventDefault();
            event.stopPropagation();
            place({ x: move[0] / rect.width, y: move[1] / rect.height });
          }}
        >
          {props.cameraPermission === 'granted' && devices !== null && !camera ? (
            <button type="button" className="vl-btn vl-btn--ghost vl-btn--sm" onClick={() => setListing((n) => n + 1)}>
              {t('recording.cameraPreviewRetry')}
            </button>
          ) : null}
          <RecordingCameraPreview
            overlay
            enabled={props.cameraPermission === 'granted' && camera !== null}
            deviceName={camera?.name ?? null}
            nativeDeviceId={camera?.id ?? null}
            mirrored={settings.cameraPreviewMirrored}
            session={props.cameraSession ?? null}
          />
        </div>
      ) : null}
      {cursorShown ? (
        <svg
          className="capture-selection-preview__cursor"
          viewBox="0 0 34 42"
          width={cursorWidth}
          height={(cursorWidth * 42) / 34}
          style={{ position: 'absolute', left: pointer.x, top: pointer.y, pointerEvents: 'none' }}
          aria-hidden="true"
        >
          <path d={CURSOR_PATH} fill={dark ? '#20242c' : '#fff'} stroke={dark ? '#ffffffe6' : '#090c12e6'} />
        </svg>
      ) : null}
      {ring ? (
        <span
          key={ring.id}
          className="capture-selection-preview__click"
          style={{ position: 'absolute', left: ring.x, top: ring.y, pointerEvents: 'none' }}
          aria-hidden="true"
        />
      ) : null}
      {badge ? (
        <span key={badge.id} className="capture-selection-preview__badge" role="status">
          {badge.text}
        </span>
      ) : null}
      {interactive ? (
        <div className="capture-selection-preview__summary">
          <p>
            {output.width}
            {' × '}
            {output.height}
            {' · '}
            {settings.frameRate}
            {' FPS'}
          </p>
          <p>
            {(settings.codec || 'h264').toUpperCase()}
            {' · '}
            {settings.quality === 'high' ? t('recording.high') : t('recording.standard')}
          </p>
          <p>
            {t('recording.microphone')} {settings.microphone ? '●' : '○'}
            {' · '}
            {t('recording.systemAudio')} {settings.systemAudio ? '●' : '○'}
          </p>
          {audioShown ? (
            <RecordingAudioMonitor
              compact={!props.diagnosticsOpen}
              microphoneEnabled={settings.microphone}
              systemAudioEnabled={settings.systemAudio}
              microphonePermission={props.microphonePermission}
              microphoneDevice={microphone}
              displayId={props.displayId}
              client={props.client}
              openMicrophoneStream={props.microphoneStreamFactory ?? openMicrophoneStream}
              releases={props.cameraSession ?? null}
            />
          ) : null}
          <p>{t('recording.previewHint')}</p>
        </div>
      ) : null}
    </div>
  );
}

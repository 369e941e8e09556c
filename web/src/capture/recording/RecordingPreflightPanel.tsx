// The recording settings dialog of the overlay: the preset, the sources and
// the video options of this recording, and what blocks its start.
import { useRef, useState, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus } from '../../shared/types';
import type { DesktopCapabilities } from '../captureClient';
import { ChoiceField } from './ChoiceField';
import type { CameraPreviewSession } from './cameraPreviewSession';
import { RecordingSettingsPanel, type RecordingSettingsPanelProps } from './RecordingSettingsPanel';
import type { RecordingPreset } from './recordingSettings';
import type { PanelAnchor } from './panelPlacement';
import { useDraggablePanel } from './useDraggablePanel';
import './recordingPanel.css';

export type RecordingPreflightPanelProps = {
  settings: RecordingSettings;
  presets: RecordingPreset[];
  presetId: string | null;
  capabilities: DesktopCapabilities;
  anchor: PanelAnchor | null;
  blockedIssue: string | null;
  saveError: string | null;
  saving: boolean;
  microphonePermission: PermissionStatus;
  cameraPermission: PermissionStatus;
  cameraSession: CameraPreviewSession;
  recordingClient: RecordingSettingsPanelProps['recordingClient'];
  displayId: string | null;
  screenPermission?: PermissionStatus;
  previewInSelection: boolean;
  preflightValid: boolean;
  onRequestMicrophone: () => Promise<PermissionStatus>;
  onRequestCamera: () => Promise<PermissionStatus>;
  onValidationChange: (valid: boolean, message: string | null) => void;
  onDiagnosticsChange: (open: boolean) => void;
  onChange: (settings: RecordingSettings) => void;
  onChoosePreset: (id: string | null) => void;
  onCancel: () => void;
  onConfirm: () => void;
};

export function RecordingPreflightPanel(props: RecordingPreflightPanelProps): ReactElement {
  const { t } = useI18n();
  const panel = useRef<HTMLDivElement | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const { style, drag } = useDraggablePanel(true, panel, props.anchor, 'besideSelection');
  const { settings, capabilities } = props;
  const blocked = props.blockedIssue !== null;
  const choice = <T extends string | number>(label: string, value: T, options: [T, string][], pick: (value: T) => void) => (
    <ChoiceField label={label} value={value} options={options} onPick={pick} />
  );

  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={t('recording.settings')}
      className="capture-recording-preflight capture-recording-preflight--recording"
      style={style}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          if (drag.dragging) drag.cancel();
          else props.onCancel();
        } else if (event.key === 'Enter' && !(event.target instanceof HTMLButtonElement)) {
          event.preventDefault();
          event.stopPropagation();
          if (!blocked || props.preflightValid) props.onConfirm();
        }
      }}
    >
      <header className="capture-recording-preflight__header">
        <span
          className="capture-recording-preflight__handle"
          tabIndex={0}
          role="button"
          aria-label={t('recording.moveSettings')}
          onPointerDown={drag.onPointerDown}
          onKeyDown={drag.onKeyDown}
        >
          {'⠿ '}
        </span>
        <button
          type="button"
          className="vl-btn vl-btn--ghost vl-btn--sm"
          aria-label={collapsed ? t('recording.expandSettings') : t('recording.collapseSettings')}
          onClick={() => setCollapsed(!collapsed)}
        >
          {collapsed ? '+' : '−'}
        </button>
        <h2>{t('recording.settings')}</h2>
        <p>{blocked ? t('recording.preflightIntro') : t('recording.settingsIntro')}</p>
      </header>
      {collapsed ? null : (
        <div className="capture-recording-preflight__body">
          {props.presets.length > 0 ? (
            <>
              {choice(
                t('recording.preset'),
                props.presetId ?? '',
                [['', t('recording.presetDefault')], ...props.presets.map((p): [string, string] => [p.id, p.name])],
                (id) => props.onChoosePreset(id === '' ? null : id),
              )}
              <p>{t('recording.presetRemembering')}</p>
            </>
          ) : null}
          <RecordingSettingsPanel
            settings={settings}
            previewInSelection={props.previewInSelection}
            onDiagnosticsChange={props.onDiagnosticsChange}
            capabilities={capabilities}
            disabled={props.saving}
            microphonePermission={props.microphonePermission}
            cameraPermission={props.cameraPermission}
            onChange={props.onChange}
            onRequestMicrophone={props.onRequestMicrophone}
            onRequestCamera={props.onRequestCamera}
            cameraSession={props.cameraSession}
            recordingClient={props.recordingClient}
            displayId={props.displayId}
            screenPermission={props.screenPermission}
            onValidationChange={props.onValidationChange}
          />
          {props.saveError ? <p role="alert">{props.saveError}</p> : null}
          {props.blockedIssue ? <p role="alert">{props.blockedIssue}</p> : null}
        </div>
      )}
      <footer className="capture-recording-preflight__footer">
        <button type="button" className="vl-btn vl-btn--ghost vl-btn--sm" disabled={props.saving} onClick={props.onCancel}>
          {t('common.cancel')}
        </button>
        <button
          type="button"
          className="vl-btn vl-btn--primary vl-btn--sm"
          disabled={props.saving || (blocked && !props.preflightValid)}
          onClick={props.onConfirm}
        >
          {props.saving ? t('settings.saving') : blocked ? t('capture.startRecording') : t('recording.confirmSettings')}
        </button>
      </footer>
    </div>
  );
}

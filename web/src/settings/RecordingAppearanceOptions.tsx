import { useI18n } from '../i18n';
import { defaultRecordingPresentation, type RecordingPresentation } from '../shared/defaults';

export type RecordingAppearanceOptionsProps = {
  /** The stored presentation; absent means the defaults. */
  value: RecordingPresentation | null | undefined;
  showsCursor: boolean;
  camera: boolean;
  disabled?: boolean;
  /** Receives the whole presentation object on every change. */
  onChange: (value: RecordingPresentation) => void;
};

const CURSOR_SCALES = [100, 150, 200] as const;

/** Cursor and camera-border choices; the capture overlay's recording preflight shows the same ones. */
export function RecordingAppearanceOptions({ value, showsCursor, camera, disabled = false, onChange }: RecordingAppearanceOptionsProps) {
  const { t } = useI18n();
  const presentation = value ?? defaultRecordingPresentation;
  const change = (patch: Partial<RecordingPresentation>) => onChange({ ...presentation, ...patch });
  return (
    <>
      {showsCursor && (
        <label className="vl-field settings-field">
          <span className="vl-field__label">{t('recording.cursorStyle')}</span>
          <select
            className="vl-select"
            disabled={disabled}
            value={presentation.cursorStyle}
            onChange={(e) => change({ cursorStyle: e.target.value as RecordingPresentation['cursorStyle'] })}
          >
            <option value="light">{t('recording.cursorLight')}</option>
            <option value="dark">{t('recording.cursorDark')}</option>
            <option value="system">{t('recording.cursorSystem')}</option>
          </select>
        </label>
      )}
      {showsCursor &&
        (presentation.cursorStyle === 'system' ? (
          <p className="settings-note">{t('recording.cursorSystemHelp')}</p>
        ) : (
          <label className="vl-field settings-field">
            <span className="vl-field__label">{t('recording.cursorSize')}</span>
            <select
              className="vl-select"
              disabled={disabled}
              value={String(presentation.cursorScale)}
              onChange={(e) => change({ cursorScale: Number(e.target.value) })}
            >
              {CURSOR_SCALES.map((scale) => (
                <option key={scale} value={scale}>{`${scale}%`}</option>
              ))}
            </select>
          </label>
        ))}
      {camera && (
        <label className="settings-check">
          <input
            type="checkbox"
            className="vl-check"
            disabled={disabled}
            checked={presentation.cameraBorder}
            onChange={(e) => change({ cameraBorder: e.target.checked })}
          />
          <span>{t('recording.cameraBorder')}</span>
        </label>
      )}
    </>
  );
}

// The editor toolbar's text recognition: a button that opens the capture's text
// panel under the toolbar, offered while the screenshot is untouched.
import { ScanText } from 'lucide-react';
import { useState, type ReactElement } from 'react';
import { useI18n } from '../../i18n';
import type { CaptureOcrClient } from '../captureOcrClient';
import { CaptureTextPanel } from '../CaptureTextPanel';
import './adjustment.css';

type Props = {
  offered: boolean;
  disabled: boolean;
  onOpenChange: (open: boolean) => void;
  sessionId: string;
  client: CaptureOcrClient;
};

export function TextRecognitionControl({ offered, disabled, onOpenChange, sessionId, client }: Props): ReactElement | null {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const change = (next: boolean) => {
    setOpen(next);
    onOpenChange(next);
  };
  // Once open, the panel stays until it is dismissed, even when an edit withdraws the offer.
  if (!offered && !open) return null;
  return (
    <div className="capture-text-recognition">
      <button
        type="button"
        className="vl-icon-btn"
        aria-label={t('ocr.extract')}
        title={t('ocr.extract')}
        aria-expanded={open}
        disabled={disabled && !open}
        onClick={() => change(!open)}
      >
        <ScanText size={16} aria-hidden />
      </button>
      {open ? (
        <div className="capture-text-recognition__panel">
          <CaptureTextPanel standalone={false} eligible disabled={false} sessionId={sessionId} client={client} onDismiss={() => change(false)} />
        </div>
      ) : null}
    </div>
  );
}

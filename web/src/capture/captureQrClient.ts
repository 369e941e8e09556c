// The QR panel's client: the QR codes of a screenshot session and the two
// actions on one of them. Every rejection is the one "QR action unavailable."
// CommandError.
import { invoke } from '../shared/bridge';

export type DetectedQr = { id: string; text: string; url: string | null; host: string | null };

export const captureQrClient = {
  recognize: (sessionId: string) => invoke<DetectedQr[]>('recognize_capture_qr', { sessionId }),
  copy: (sessionId: string, resultId: string) => invoke<null>('copy_capture_qr', { sessionId, resultId }),
  open: (sessionId: string, resultId: string) => invoke<null>('open_capture_qr', { sessionId, resultId }),
};

export type CaptureQrClient = typeof captureQrClient;

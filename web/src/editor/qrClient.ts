import { invoke } from '../shared/bridge';

/** One code found in a capture; `url` and `host` only for web links. */
export type QrResult = { id: string; text: string; url?: string; host?: string };

export type QrClient = {
  recognize(sessionId: string): Promise<QrResult[]>;
  copy(sessionId: string, resultId: string): Promise<void>;
  open(sessionId: string, resultId: string): Promise<void>;
};

export const qrClient: QrClient = {
  recognize: (sessionId) => invoke<QrResult[]>('recognize_capture_qr', { sessionId }),
  copy: async (sessionId, resultId) => {
    await invoke('copy_capture_qr', { sessionId, resultId });
  },
  open: async (sessionId, resultId) => {
    await invoke('open_capture_qr', { sessionId, resultId });
  },
};

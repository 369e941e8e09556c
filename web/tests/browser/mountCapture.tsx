// Mounts the capture overlay page in a blank dev-server page, with a capture
// client whose image URLs point at a same-origin file.
import { createRoot } from 'react-dom/client';
import { CaptureOverlayApp, type CaptureOverlayAppProps } from '../../src/capture/CaptureOverlayApp';
import { captureClient } from '../../src/capture/captureClient';

export function mountCapture(props: Omit<CaptureOverlayAppProps, 'client'>, imageUrl: string): void {
  const client = { ...captureClient, imageSource: () => imageUrl };
  const root = document.createElement('div');
  document.body.append(root);
  createRoot(root).render(<CaptureOverlayApp {...props} client={client} />);
}

import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installMockBridge, type MockBridge } from '../../shared/bridge.mock';
import { captureOcrClient } from '../captureOcrClient';
import { TextRecognitionControl } from './TextRecognitionControl';

let bridge: MockBridge;
beforeEach(() => {
  bridge = installMockBridge({ label: 'capture-x-main' });
  bridge.handle('recognize_capture_text', () => ({ id: 'r1', text: 'Hello world' }));
});
afterEach(() => bridge.uninstall());

it('opens the text panel from the toolbar, keeps it while open, and tells the editor', async () => {
  const onOpenChange = vi.fn();
  const { rerender } = render(
    <TextRecognitionControl offered disabled={false} onOpenChange={onOpenChange} sessionId="s1" client={captureOcrClient} />,
  );
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Extract text' })));
  expect(onOpenChange).toHaveBeenLastCalledWith(true);
  expect(await screen.findByText('Hello world')).toBeTruthy();
  expect(bridge.calls.filter((c) => c.cmd === 'recognize_capture_text').map((c) => c.args)).toEqual([{ sessionId: 's1' }]);

  // An edit withdraws the offer; the open panel stays until it is dismissed.
  rerender(<TextRecognitionControl offered={false} disabled={false} onOpenChange={onOpenChange} sessionId="s1" client={captureOcrClient} />);
  expect(screen.getByText('Hello world')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Close' }));
  expect(onOpenChange).toHaveBeenLastCalledWith(false);
  expect(screen.queryByRole('button', { name: 'Extract text' })).toBeNull();
});

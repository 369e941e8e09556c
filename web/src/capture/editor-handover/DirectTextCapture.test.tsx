import { act, fireEvent, render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import type { CaptureClient } from '../captureClient';
import { DirectTextCapture } from './DirectTextCapture';

it('discards the session once however often closing is retried, and says when closing failed', async () => {
  const output = {
    cancelSession: vi.fn(async () => null),
    closeEditor: vi.fn().mockRejectedValueOnce(new Error('busy')).mockResolvedValue(null),
  };
  const onReady = vi.fn();
  const client = { imageSource: (path: string) => path } as unknown as CaptureClient;
  const result = { sessionId: 'text-1', sourcePath: '/t.png', widthPixels: 10, heightPixels: 10, scaleFactor: 1 };
  render(<DirectTextCapture client={client} output={output} result={result} onReady={onReady} />);
  expect(onReady).toHaveBeenCalledTimes(1);

  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Close capture' })));
  expect(screen.getByRole('alert').textContent).toBe('Could not close text capture. Try again.');
  await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
  expect(output.cancelSession).toHaveBeenCalledTimes(1);
  expect(output.cancelSession).toHaveBeenCalledWith('text-1');
  expect(output.closeEditor).toHaveBeenCalledTimes(2);
});

import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NumberField } from './NumberField';
import { QrResults } from './QrResults';
import type { QrClient } from './qrClient';
import type { OutputClient } from '../annotations/output/outputClient';
import { BackgroundSettingsControl, DEFAULT_BACKGROUND } from '../settings/BackgroundSettingsControl';

describe('number field', () => {
  it.each([
    ['a value in range', '42', [42], 'false'],
    ['a value out of range', '10000', [], 'true'],
    ['a fraction where integers are asked', '4.5', [], 'true'],
    ['text that is not a number', 'abc', [], 'true'],
  ])('applies %s only when valid', (_name, typed, applied, invalid) => {
    const onApply = vi.fn();
    render(<NumberField label="Step number" value={3} min={0} max={9999} integer onApply={onApply} />);
    const field = screen.getByRole('textbox', { name: 'Step number' });
    fireEvent.change(field, { target: { value: typed } });
    expect(onApply.mock.calls.map((c) => c[0])).toEqual(applied);
    expect(field.getAttribute('aria-invalid')).toBe(invalid);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect((field as HTMLInputElement).value).toBe('3');
  });
});

describe('QR results', () => {
  function setup(openFails = 0) {
    const log: string[] = [];
    let failures = openFails;
    const client: QrClient = {
      recognize: async () => [],
      copy: async () => void log.push('copy'),
      open: async () => {
        log.push('open');
        if (failures-- > 0) throw new Error('no browser');
      },
    };
    const output = {
      cancelSession: async () => void log.push('cancel'),
      closeEditor: async () => {
        log.push('close');
        if (log.filter((l) => l === 'close').length === 1 && openFails < 0) throw new Error('close');
      },
    } as unknown as OutputClient;
    const onError = vi.fn();
    render(
      <QrResults
        results={[{ id: 'q1', text: 'https://example.com/a', url: 'https://example.com/a', host: 'example.com' }, { id: 'q2', text: 'plain words' }]}
        client={client}
        sessionId="s"
        output={output}
        onBusy={() => {}}
        onStatus={() => {}}
        onError={onError}
        onDismiss={() => {}}
      />,
    );
    return { log, onError };
  }

  it('opens a link, cancels the session and closes, each once even across a retry', async () => {
    const { log, onError } = setup(-1);
    const link = screen.getByRole('button', { name: 'Open & exit capture · example.com · https://example.com/a' });
    await act(async () => fireEvent.click(link));
    expect(onError).toHaveBeenLastCalledWith('Could not finish opening the link. Your capture is still available; click again to retry.');
    await act(async () => fireEvent.click(link));
    expect(log).toEqual(['open', 'cancel', 'close', 'close']);
  });

  it('shows plain codes as text with their own copy button', async () => {
    const { log } = setup();
    expect(screen.getByText('plain words')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Copy text' })[1]!));
    expect(log).toEqual(['copy']);
    expect(screen.getByText('Copied')).toBeTruthy();
  });
});

describe('background control', () => {
  const kinds = () => Array.from(screen.getByRole('combobox', { name: 'Style' }).querySelectorAll('option')).map((o) => o.value);

  it.each([
    [{ allowTransparent: true }, ['original', 'transparent', 'solid', 'gradient', 'blur'], true],
    [{ allowTransparent: true, transparentDisabled: true }, ['original', 'solid', 'gradient', 'blur'], false],
    [{ allowTransparent: false }, ['original', 'solid', 'gradient', 'blur'], false],
  ])('offers the transparent kind only where it can be kept (%o)', (flags, expected, hint) => {
    render(<BackgroundSettingsControl value={DEFAULT_BACKGROUND} onChange={() => {}} {...flags} />);
    expect(kinds()).toEqual(expected);
    expect(screen.queryByText('Transparent backgrounds are available for PNG screenshots.') !== null).toBe(hint);
  });

  it('hides frame, corners and shadow for a transparent value and hands out normalised values', () => {
    const onChange = vi.fn();
    render(<BackgroundSettingsControl value={{ ...DEFAULT_BACKGROUND, kind: 'transparent', shadow: true, cornerRadius: 'large' }} allowTransparent onChange={onChange} />);
    expect(screen.queryByRole('combobox', { name: 'Window frame' })).toBeNull();
    expect(screen.queryByRole('switch', { name: 'Soft shadow' })).toBeNull();
    fireEvent.change(screen.getByRole('combobox', { name: 'Canvas spacing' }), { target: { value: 'large' } });
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ kind: 'transparent', padding: 'large', shadow: false, cornerRadius: 'none' }));
  });

  it('sets the whole value to a preset and shows it pressed', () => {
    const onChange = vi.fn();
    render(<BackgroundSettingsControl value={DEFAULT_BACKGROUND} allowTransparent compact onChange={onChange} />);
    expect(screen.getByRole('button', { name: 'Original' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Window' }));
    expect(onChange).toHaveBeenCalledWith({ ...DEFAULT_BACKGROUND, kind: 'solid', color: '#E7EEF2FF', padding: 'large', cornerRadius: 'small', shadow: true, windowFrame: 'light' });
  });
});

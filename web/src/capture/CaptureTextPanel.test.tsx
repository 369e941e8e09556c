import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installMockBridge, type MockBridge } from '../shared/bridge.mock';
import { CaptureTextPanel } from './CaptureTextPanel';
import { captureOcrClient, formatTextLines, offeredTargets, type TranslationPair } from './captureOcrClient';
import { captureQrClient } from './captureQrClient';

let bridge: MockBridge;

// What Debian's apertium-en-es installs.
const DEBIAN_PAIRS = [
  { source: 'en', target: 'es' },
  { source: 'es', target: 'en' },
];

beforeEach(() => {
  bridge = installMockBridge({ label: 'capture-x-main' });
  bridge.handle('capture_translation_pairs', () => DEBIAN_PAIRS);
});

afterEach(() => bridge.uninstall());

const calls = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function renderPanel(text: string, props: Partial<Parameters<typeof CaptureTextPanel>[0]> = {}) {
  bridge.handle('recognize_capture_text', () => ({ id: 'r1', text }));
  let dismissed = 0;
  render(
    <CaptureTextPanel
      standalone
      eligible
      disabled={false}
      sessionId="s1"
      client={captureOcrClient}
      onDismiss={() => (dismissed += 1)}
      {...props}
    />,
  );
  await act(async () => {});
  return { dismissed: () => dismissed };
}

describe('formatTextLines', () => {
  it.each([
    ['one\r\ntwo\rthree\u2028four\n\nfive\n', 'one two three four  five '],
    ['a\u2029b', 'a b'],
    ['\r\r\n\n', '   '],
    ['  tab\tkept  ', '  tab\tkept  '],
  ])('joins %j into %j and keeps it when preserving', (text, joined) => {
    expect(formatTextLines(text, 'join')).toBe(joined);
    expect(formatTextLines(text, 'preserve')).toBe(text);
  });
});

describe('offeredTargets', () => {
  const frenchSpanish: TranslationPair[] = [
    { source: 'fr', target: 'es' },
    { source: 'es', target: 'fr' },
  ];
  it.each([
    ['detected source: every reachable target', DEBIAN_PAIRS, 'auto', ['en', 'es']],
    ['English: Spanish alone, never French', DEBIAN_PAIRS, 'en', ['es']],
    ['a source without an installed pair', DEBIAN_PAIRS, 'fr', []],
    ['French and Spanish installed', frenchSpanish, 'es', ['fr']],
    ['nothing installed', [], 'auto', []],
  ] as const)('%s', (_name, pairs, source, targets) => {
    expect(offeredTargets(pairs as TranslationPair[], source)).toEqual(targets);
  });
});

describe('capture clients', () => {
  it('send the command arguments the native side reads, lineBreaks only when given', async () => {
    for (const cmd of ['copy_capture_text', 'translate_capture_text', 'cancel_capture_translation', 'copy_capture_qr', 'open_capture_qr', 'recognize_capture_qr', 'open_translation_settings'])
      bridge.handle(cmd, () => null);
    bridge.handle('recognize_capture_text', () => ({ id: 'r', text: '' }));
    await captureOcrClient.recognize('s', 'auto');
    await captureOcrClient.recognize('s', 'zh-Hans');
    await captureOcrClient.copy('s', 'r');
    await captureOcrClient.copy('s', 'r', 'join');
    await captureOcrClient.translate('s', 'r', 'q', 'auto', 'es');
    await captureOcrClient.cancelTranslation('s', 'q');
    await captureOcrClient.openTranslationSettings('s');
    await captureQrClient.recognize('s');
    await captureQrClient.copy('s', 'r');
    await captureQrClient.open('s', 'r');
    expect(bridge.calls.map((call) => [call.cmd, call.args])).toEqual([
      ['recognize_capture_text', { sessionId: 's' }],
      ['recognize_capture_text', { sessionId: 's', language: 'zh-Hans' }],
      ['copy_capture_text', { sessionId: 's', resultId: 'r' }],
      ['copy_capture_text', { sessionId: 's', resultId: 'r', lineBreaks: 'join' }],
      ['translate_capture_text', { sessionId: 's', resultId: 'r', requestId: 'q', sourceLanguage: 'auto', targetLanguage: 'es' }],
      ['cancel_capture_translation', { sessionId: 's', requestId: 'q' }],
      ['open_translation_settings', { sessionId: 's' }],
      ['recognize_capture_qr', { sessionId: 's' }],
      ['copy_capture_qr', { sessionId: 's', resultId: 'r' }],
      ['open_capture_qr', { sessionId: 's', resultId: 'r' }],
    ]);
  });
});

describe('CaptureTextPanel', () => {
  it('recognises at once, previews joined lines by the copy rule and copies with that choice', async () => {
    bridge.handle('copy_capture_text', () => null);
    await renderPanel('one\r\ntwo\n');
    const text = screen.getByRole('textbox', { name: 'Recognized text' }) as HTMLTextAreaElement;
    // A text area's value reports every line break as a line feed.
    expect(text.value).toBe('one\ntwo\n');
    fireEvent.click(screen.getByRole('radio', { name: 'Join lines' }));
    expect(text.value).toBe('one two ');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy text' })));
    expect(calls('copy_capture_text')).toEqual([{ sessionId: 's1', resultId: 'r1', lineBreaks: 'join' }]);
    expect(screen.getByText('Copied.')).toBeTruthy();
  });

  it('shows a failed recognition with a retry, and an empty one as no text', async () => {
    let answers = [() => Promise.reject({ code: 'outputFailed', message: 'Text recognition unavailable.', recoverable: true }), () => ({ id: 'r2', text: '' })];
    bridge.handle('recognize_capture_text', () => answers.shift()!());
    render(<CaptureTextPanel standalone eligible disabled={false} sessionId="s1" client={captureOcrClient} onDismiss={() => {}} />);
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toContain('Recognition failed');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Retry/ })));
    expect(screen.getByText('No text was found in this area.')).toBeTruthy();
    expect(calls('recognize_capture_text')).toHaveLength(2);
    answers = [];
  });

  it('waits while not eligible or disabled and dismisses through onDismiss', async () => {
    const { rerender } = render(
      <CaptureTextPanel standalone eligible={false} disabled={false} sessionId="s1" client={captureOcrClient} onDismiss={() => {}} />,
    );
    expect(screen.queryByRole('region')).toBeNull();
    let dismissed = 0;
    bridge.handle('recognize_capture_text', () => ({ id: 'r1', text: 'hi' }));
    rerender(<CaptureTextPanel standalone eligible disabled sessionId="s1" client={captureOcrClient} onDismiss={() => (dismissed += 1)} />);
    await act(async () => {});
    expect(calls('recognize_capture_text')).toHaveLength(0);
    rerender(<CaptureTextPanel standalone eligible disabled={false} sessionId="s1" client={captureOcrClient} onDismiss={() => (dismissed += 1)} />);
    await act(async () => {});
    expect(calls('recognize_capture_text')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(dismissed).toBe(1);
  });

  it('translates with the chosen languages and copies the translation', async () => {
    bridge.handle('translate_capture_text', () => ({ status: 'translated', result: { id: 't1', text: 'Hola' } }));
    bridge.handle('copy_capture_text', () => null);
    await renderPanel('Hello');
    fireEvent.change(screen.getByRole('combobox', { name: 'Source language' }), { target: { value: 'en' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Target language' }), { target: { value: 'es' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Translate' })));
    const args = (calls('translate_capture_text') as Record<string, string>[])[0]!;
    expect(args).toMatchObject({ sessionId: 's1', resultId: 'r1', sourceLanguage: 'en', targetLanguage: 'es' });
    expect(args.requestId).toMatch(/^[0-9a-f-]{36}$/);
    expect((screen.getByRole('textbox', { name: 'Translated text' }) as HTMLTextAreaElement).value).toBe('Hola');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy translation' })));
    expect(calls('copy_capture_text')).toEqual([{ sessionId: 's1', resultId: 't1', lineBreaks: 'preserve' }]);
  });

  it('reads again in the chosen source language', async () => {
    await renderPanel('二 —directory');
    fireEvent.change(screen.getByRole('combobox', { name: 'Source language' }), { target: { value: 'en' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Recognize again/ })));
    expect(calls('recognize_capture_text')).toEqual([{ sessionId: 's1' }, { sessionId: 's1', language: 'en' }]);
  });

  it('offers only the targets an installed pair reaches, and says so when there is none', async () => {
    await renderPanel('Hello');
    const options = () =>
      Array.from((screen.getByRole('combobox', { name: 'Target language' }) as HTMLSelectElement).options, (o) => o.value);
    expect(options()).toEqual(['en', 'es']);
    fireEvent.change(screen.getByRole('combobox', { name: 'Source language' }), { target: { value: 'en' } });
    expect(options()).toEqual(['es']);
    fireEvent.change(screen.getByRole('combobox', { name: 'Source language' }), { target: { value: 'fr' } });
    expect(screen.queryByRole('combobox', { name: 'Target language' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Translate' })).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('This language pair is not available for offline translation.');
  });

  it('offers no translation when the installed pairs cannot be listed', async () => {
    bridge.handle('capture_translation_pairs', () => Promise.reject({ code: 'outputFailed', message: 'x', recoverable: true }));
    await renderPanel('Hello');
    expect(screen.queryByRole('button', { name: 'Translate' })).toBeNull();
  });

  it('cancels the running translation with its request id', async () => {
    const pending = deferred<unknown>();
    bridge.handle('translate_capture_text', () => pending.promise);
    bridge.handle('cancel_capture_translation', () => {
      pending.reject('cancelled');
      return null;
    });
    await renderPanel('Hello');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Translate' })));
    expect(screen.getByText('Translating…')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel translation' })));
    const translate = (calls('translate_capture_text') as Record<string, string>[])[0]!;
    expect(calls('cancel_capture_translation')).toEqual([{ sessionId: 's1', requestId: translate.requestId }]);
    expect(screen.getByRole('alert').textContent).toBe('Translation cancelled.');
  });

  it.each([
    ['tooLong', 'The text is too long to translate. Select a smaller area.'],
    ['busy', 'Another translation is in progress. Try again in a moment.'],
    ['cancelled', 'Translation cancelled.'],
    ['invalidSession', 'Translation failed. Try again.'],
    ['invalidLanguage', 'Translation failed. Try again.'],
    [{ code: 'internal', message: 'x', recoverable: true }, 'Translation failed. Try again.'],
  ])('shows the refusal %j as its own state or as failed', async (error, message) => {
    bridge.handle('translate_capture_text', () => Promise.reject(error));
    await renderPanel('Hello');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Translate' })));
    expect(screen.getByRole('alert').textContent).toBe(message);
  });

  it.each([
    ['unsupportedLanguage', 'This language pair is not available for offline translation.'],
    ['sameLanguage', 'Choose a target language that differs from the source language.'],
    ['languageRequired', 'Translation languages not installed'],
  ])('shows the status %s without a translation', async (status, message) => {
    bridge.handle('translate_capture_text', () => ({ status, result: null }));
    await renderPanel('Hello');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Translate' })));
    expect(screen.getByRole('alert').textContent).toContain(message);
    expect(screen.queryByRole('textbox', { name: 'Translated text' })).toBeNull();
  });
});

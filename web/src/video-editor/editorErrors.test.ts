// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { failureMessage } from './editorErrors';

afterEach(() => document.documentElement.removeAttribute('lang'));

describe('failureMessage', () => {
  const exportFailed = { code: 'editExportFailed', message: 'The edited video could not be exported safely.', recoverable: true };
  it.each([
    ['an export failure, in English', 'en', exportFailed, 'The edited video could not be exported safely.'],
    ['an export failure, whatever the native wording', 'en', { ...exportFailed, message: 'copy_render_atomically: open failed' }, 'The edited video could not be exported safely.'],
    ['another command error keeps the general sentence', 'en', { code: 'internal', message: 'helper exited with 3', recoverable: true }, 'The local video editing operation could not be completed.'],
    ['an exception says what it says', 'en', new Error('Saving failed.'), 'Saving failed.'],
    ['anything else gets the general sentence', 'en', 'boom', 'The local video editing operation could not be completed.'],
  ])('%s', (_name, lang, error, shown) => {
    document.documentElement.setAttribute('lang', lang);
    expect(failureMessage(error)).toBe(shown);
  });
});

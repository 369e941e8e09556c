// @vitest-environment jsdom
import { asCommandError, normalizeCommandError } from './commandError';

const UNEXPECTED = {
  code: 'internal',
  message: 'Velmora encountered an unexpected local error.',
  recoverable: true,
};

describe('normalizeCommandError', () => {
  afterEach(() => document.documentElement.removeAttribute('lang'));

  it('passes a command error through as the same record', () => {
    const error = { code: 'outputFailed', message: 'Anything at all', recoverable: false };
    expect(normalizeCommandError(error)).toBe(error);
    expect(asCommandError(error)).toBe(error);
  });

  it.each<[string, unknown, unknown]>([
    ['a plain string', 'x', UNEXPECTED],
    ['an Error with a blank message', new Error('   '), UNEXPECTED],
    ['an Error with a message', new Error('  disk full '), { code: 'internal', message: '  disk full ', recoverable: true }],
    ['a string recoverable', { code: 'internal', message: 'm', recoverable: 'true' }, UNEXPECTED],
    ['a missing message', { code: 'internal', recoverable: true }, UNEXPECTED],
    ['null', null, UNEXPECTED],
    ['undefined', undefined, UNEXPECTED],
  ])('turns %s into an internal error', (_name, value, expected) => {
    expect(asCommandError(value)).toBeNull();
    expect(normalizeCommandError(value)).toEqual(expected);
  });

  it("words the fallback in the document's language at the moment of the call", async () => {
    const { ensureCatalog } = await import('../i18n');
    await ensureCatalog('fr');
    document.documentElement.setAttribute('lang', 'fr');
    expect(normalizeCommandError('x').message).toBe('Velmora a rencontré une erreur locale inattendue.');
    document.documentElement.setAttribute('lang', 'en');
    expect(normalizeCommandError('x').message).toBe(UNEXPECTED.message);
  });
});

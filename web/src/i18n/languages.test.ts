import { resolveLanguage, type LanguageSetting } from './languages';

describe('resolveLanguage', () => {
  it.each<[LanguageSetting, string, string]>([
    ['system', 'ZH-tw', 'zh-CN'],
    ['system', 'zh-Hans-CN', 'zh-CN'],
    ['system', 'ja-JP', 'ja'],
    ['system', 'fr', 'fr'],
    ['system', 'ES-mx', 'es'],
    ['system', 'pt-BR', 'en'],
    ['system', 'en-GB', 'en'],
    ['system', '', 'en'],
    ['ja', 'fr-FR', 'ja'],
    ['en', 'zh-CN', 'en'],
  ])('%s with preferred %s gives %s', (setting, preferred, expected) => {
    expect(resolveLanguage(setting, preferred)).toBe(expected);
  });
});

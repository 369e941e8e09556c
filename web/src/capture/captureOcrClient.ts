// The text panel's client: recognition, copy and translation of a screenshot
// session's text. Recognition and copy reject with a CommandError; the three
// translation commands with a bare TranslationError word.
import { invoke } from '../shared/bridge';

export type TextResult = { id: string; text: string };
export type TextLineBreaks = 'preserve' | 'join';

export const SOURCE_LANGUAGES = ['auto', 'en', 'ja', 'fr', 'es', 'zh-Hans'] as const;
export const TARGET_LANGUAGES = ['en', 'ja', 'fr', 'es', 'zh-Hans'] as const;
export type SourceLanguage = (typeof SOURCE_LANGUAGES)[number];
export type TargetLanguage = (typeof TARGET_LANGUAGES)[number];

export type TranslationStatus =
  | 'translated'
  | 'unsupportedSystem'
  | 'languageRequired'
  | 'unsupportedLanguage'
  | 'sameLanguage'
  | 'failed';
/** An offline translation the system has installed. */
export type TranslationPair = { source: Exclude<SourceLanguage, 'auto'>; target: TargetLanguage };
export type TranslationAnswer = { status: TranslationStatus; result: TextResult | null };
export type TranslationError = 'invalidSession' | 'tooLong' | 'invalidLanguage' | 'busy' | 'failed' | 'cancelled';

export const captureOcrClient = {
  /** Without a language (or with 'auto') the text's script decides which models read it. */
  recognize: (sessionId: string, language?: SourceLanguage) =>
    invoke<TextResult>('recognize_capture_text', {
      sessionId,
      ...(language === undefined || language === 'auto' ? {} : { language }),
    }),
  translationPairs: () => invoke<TranslationPair[]>('capture_translation_pairs'),
  copy: (sessionId: string, resultId: string, lineBreaks?: TextLineBreaks) =>
    invoke<null>('copy_capture_text', { sessionId, resultId, ...(lineBreaks === undefined ? {} : { lineBreaks }) }),
  translate: (
    sessionId: string,
    resultId: string,
    requestId: string,
    sourceLanguage: SourceLanguage,
    targetLanguage: TargetLanguage,
  ) =>
    invoke<TranslationAnswer>('translate_capture_text', {
      sessionId,
      resultId,
      requestId,
      sourceLanguage,
      targetLanguage,
    }),
  cancelTranslation: (sessionId: string, requestId: string) =>
    invoke<null>('cancel_capture_translation', { sessionId, requestId }),
  openTranslationSettings: (sessionId: string) => invoke<null>('open_translation_settings', { sessionId }),
};

export type CaptureOcrClient = typeof captureOcrClient;

/**
 * The clipboard form of recognised text, by the same rule the native copy
 * applies: joining turns each line break (CR LF counting as one) into one
 * space and changes nothing else.
 */
export function formatTextLines(text: string, lineBreaks: TextLineBreaks): string {
  if (lineBreaks === 'preserve') return text;
  return text.replace(/\r\n/g, '\n').replace(/[\n\r\u2028\u2029]/g, ' ');
}

/**
 * The targets worth offering for a source: those an installed pair reaches
 * from it, or from any language when the source is detected.
 */
export function offeredTargets(pairs: readonly TranslationPair[], source: SourceLanguage): TargetLanguage[] {
  return TARGET_LANGUAGES.filter((target) =>
    pairs.some((pair) => pair.target === target && (source === 'auto' || pair.source === source)),
  );
}

/** The panel's reading of a translation rejection: three words have their own state. */
export function translationFailure(error: unknown): 'tooLong' | 'busy' | 'cancelled' | 'failed' {
  return error === 'tooLong' || error === 'busy' || error === 'cancelled' ? error : 'failed';
}

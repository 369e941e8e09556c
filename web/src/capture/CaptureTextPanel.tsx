// The text recognition panel in its standalone form: recognises the text of the
// session's image on this computer, shows it, copies it with its line breaks
// kept or joined (the preview follows the same rule), and translates it.
import { Copy, Languages, RotateCcw, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { newOperationId } from './confirm/operationId';
import {
  SOURCE_LANGUAGES,
  formatTextLines,
  offeredTargets,
  translationFailure,
  type CaptureOcrClient,
  type SourceLanguage,
  type TargetLanguage,
  type TextLineBreaks,
  type TextResult,
  type TranslationPair,
  type TranslationStatus,
} from './captureOcrClient';

export type CaptureTextPanelProps = {
  standalone: boolean;
  /** False when the capture offers no image to read; the panel then shows nothing. */
  eligible: boolean;
  disabled: boolean;
  sessionId: string;
  client: CaptureOcrClient;
  onDismiss: () => void;
};

type Recognition = { kind: 'reading' } | { kind: 'failed' } | { kind: 'done'; result: TextResult };

type Translation =
  | { kind: 'none' }
  | { kind: 'translating'; requestId: string }
  | { kind: 'answered'; status: TranslationStatus; result: TextResult | null }
  | { kind: 'refused'; reason: 'tooLong' | 'busy' | 'cancelled' | 'failed' };

type CopyState = { id: string; outcome: 'copied' | 'failed' } | null;

export function CaptureTextPanel({ standalone, eligible, disabled, sessionId, client, onDismiss }: CaptureTextPanelProps) {
  const { t } = useI18n();
  const [recognition, setRecognition] = useState<Recognition>({ kind: 'reading' });
  const [lineBreaks, setLineBreaks] = useState<TextLineBreaks>('preserve');
  const [source, setSource] = useState<SourceLanguage>('auto');
  const [target, setTarget] = useState<TargetLanguage>('en');
  const [translation, setTranslation] = useState<Translation>({ kind: 'none' });
  const [copyState, setCopyState] = useState<CopyState>(null);
  // Only installed pairs are offered; until the list arrives, or when it cannot, none.
  const [pairs, setPairs] = useState<readonly TranslationPair[]>([]);
  // Answers of a recognition or translation that the panel no longer waits for are dropped.
  const attempt = useRef(0);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const recognize = useCallback(() => {
    const mine = ++attempt.current;
    setRecognition({ kind: 'reading' });
    setTranslation({ kind: 'none' });
    setCopyState(null);
    // The chosen source language reads the text; "Detect automatically" lets its script decide.
    client.recognize(sessionId, source).then(
      (result) => {
        if (mounted.current && attempt.current === mine) setRecognition({ kind: 'done', result });
      },
      () => {
        if (mounted.current && attempt.current === mine) setRecognition({ kind: 'failed' });
      },
    );
  }, [client, sessionId, source]);

  useEffect(() => {
    if (eligible && !disabled) recognize();
    // A disabled panel recognises once it is enabled; nothing else re-runs it.
  }, [eligible, disabled, sessionId]);

  useEffect(() => {
    if (!eligible) return;
    client.translationPairs().then(
      (installed) => mounted.current && setPairs(installed),
      () => undefined,
    );
  }, [client, eligible]);

  const copy = (result: TextResult) => {
    client.copy(sessionId, result.id, lineBreaks).then(
      () => mounted.current && setCopyState({ id: result.id, outcome: 'copied' }),
      () => mounted.current && setCopyState({ id: result.id, outcome: 'failed' }),
    );
  };

  const targets = offeredTargets(pairs, source);
  const chosenTarget = targets.includes(target) ? target : targets[0];

  const translate = (recognized: TextResult, target: TargetLanguage) => {
    const requestId = newOperationId();
    const mine = attempt.current;
    setTranslation({ kind: 'translating', requestId });
    setCopyState(null);
    client.translate(sessionId, recognized.id, requestId, source, target).then(
      (answer) => {
        if (mounted.current && attempt.current === mine)
          setTranslation({ kind: 'answered', status: answer.status, result: answer.result });
      },
      (error: unknown) => {
        if (mounted.current && attempt.current === mine)
          setTranslation({ kind: 'refused', reason: translationFailure(error) });
      },
    );
  };

  const cancel = (requestId: string) => {
    // The translation itself answers "cancelled"; a failed cancel changes nothing.
    client.cancelTranslation(sessionId, requestId).catch(() => undefined);
  };

  if (!eligible) return null;

  const busy = disabled || recognition.kind === 'reading' || translation.kind === 'translating';
  const result = recognition.kind === 'done' ? recognition.result : null;

  return (
    <section className={standalone ? 'capture-text-panel standalone' : 'capture-text-panel'} aria-label={t('ocr.result')}>
      <header className="capture-text-panel-header">
        <span>{t('ocr.local')}</span>
        <button type="button" className="vl-icon-btn" onClick={onDismiss} aria-label={t('ocr.close')}>
          <X size={16} aria-hidden />
        </button>
      </header>

      {recognition.kind === 'reading' && !disabled && <p role="status">{t('ocr.reading')}</p>}
      {recognition.kind === 'failed' && (
        <div role="alert">
          <p>{t('ocr.failed')}</p>
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={recognize} disabled={disabled}>
            <RotateCcw size={14} aria-hidden /> {t('ocr.retry')}
          </button>
        </div>
      )}
      {result && result.text === '' && <p role="status">{t('ocr.empty')}</p>}

      {result && result.text !== '' && (
        <>
          <textarea className="vl-input" readOnly aria-label={t('ocr.result')} value={formatTextLines(result.text, lineBreaks)} />
          <fieldset disabled={busy}>
            <legend>{t('ocr.lineBreaks')}</legend>
            {(['preserve', 'join'] as const).map((choice) => (
              <label key={choice}>
                <input
                  type="radio"
                  name="capture-text-line-breaks"
                  value={choice}
                  checked={lineBreaks === choice}
                  onChange={() => setLineBreaks(choice)}
                />
                {t(choice === 'preserve' ? 'ocr.preserveLines' : 'ocr.joinLines')}
              </label>
            ))}
          </fieldset>
          <div className="capture-text-panel-actions">
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => copy(result)} disabled={busy}>
              <Copy size={14} aria-hidden /> {t('annotation.qrCopy')}
            </button>
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={recognize} disabled={busy}>
              <RotateCcw size={14} aria-hidden /> {t('ocr.recognizeAgain')}
            </button>
          </div>
          {copyState?.id === result.id && (
            <p role="status">{t(copyState.outcome === 'copied' ? 'annotation.output.copied' : 'annotation.qrCopyFailed')}</p>
          )}

          <div className="capture-text-panel-translate">
            <label>
              {t('ocr.sourceLanguage')}
              <select
                className="vl-select"
                value={source}
                disabled={busy}
                onChange={(event) => setSource(event.target.value as SourceLanguage)}
              >
                {SOURCE_LANGUAGES.map((language) => (
                  <option key={language} value={language}>
                    {language === 'auto' ? t('ocr.autoLanguage') : t(`ocr.language.${language}`)}
                  </option>
                ))}
              </select>
            </label>
            {chosenTarget === undefined ? (
              <p role="status">{t('ocr.translation.unsupportedLanguage')}</p>
            ) : (
              <>
                <label>
                  {t('ocr.targetLanguage')}
                  <select
                    className="vl-select"
                    value={chosenTarget}
                    disabled={busy}
                    onChange={(event) => setTarget(event.target.value as TargetLanguage)}
                  >
                    {targets.map((language) => (
                      <option key={language} value={language}>
                        {t(`ocr.language.${language}`)}
                      </option>
                    ))}
                  </select>
                </label>
                {translation.kind === 'translating' ? (
                  <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => cancel(translation.requestId)}>
                    {t('ocr.cancelTranslation')}
                  </button>
                ) : (
                  <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => translate(result, chosenTarget)} disabled={busy}>
                    <Languages size={14} aria-hidden /> {t('ocr.translate')}
                  </button>
                )}
              </>
            )}
          </div>
          <TranslationView translation={translation} copyState={copyState} onCopy={copy} disabled={busy} />
        </>
      )}
    </section>
  );
}

function TranslationView({
  translation,
  copyState,
  onCopy,
  disabled,
}: {
  translation: Translation;
  copyState: CopyState;
  onCopy: (result: TextResult) => void;
  disabled: boolean;
}) {
  const { t } = useI18n();
  if (translation.kind === 'none') return null;
  if (translation.kind === 'translating') return <p role="status">{t('ocr.translation.translating')}</p>;
  if (translation.kind === 'refused') return <p role="alert">{t(`ocr.translation.${translation.reason}`)}</p>;
  const { status, result } = translation;
  if (status === 'translated' && result) {
    return (
      <div className="capture-text-panel-translation">
        <textarea className="vl-input" readOnly aria-label={t('ocr.translatedText')} value={result.text} />
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => onCopy(result)} disabled={disabled}>
          <Copy size={14} aria-hidden /> {t('ocr.copyTranslation')}
        </button>
        {copyState?.id === result.id && (
          <p role="status">{t(copyState.outcome === 'copied' ? 'annotation.output.copied' : 'annotation.qrCopyFailed')}</p>
        )}
      </div>
    );
  }
  if (status === 'languageRequired') {
    return (
      <div role="alert">
        <p>{t('ocr.downloadTitle')}</p>
        <p>{t('ocr.downloadHint')}</p>
        <p>{t('ocr.downloadSteps')}</p>
      </div>
    );
  }
  return <p role="alert">{t(`ocr.translation.${status === 'translated' ? 'failed' : status}`)}</p>;
}

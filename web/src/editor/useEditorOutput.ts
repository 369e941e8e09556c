// Copy, save, export, pin and drag of the edited image: rendering (cached per
// document), the edit project, and the HDR path beside the ordinary one.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from 'react';
import { hasHdrContent } from '../annotations';
import type { MessageKey } from '../i18n';
import type { OutputClient } from '../annotations/output/outputClient';
import { OutputActions, type OutputState } from '../annotations/output/outputActions';
import { RenderCache } from '../annotations/output/renderCache';
import { flatten } from '../annotations/output/flatten';
import { editProjectPayload, type RasterFormat } from '../annotations/output/editProject';
import type { HdrClient } from '../annotations/hdr/hdrClient';
import { HdrPreparer, exportHdr, hdrRequestKey } from '../annotations/hdr/hdrPreparation';
import { gainMaskPng } from '../annotations/hdr/hdrOutput';
import { DecodedSource } from './decodedSource';
import { windowOptionsFor } from './outputBackground';
import type { Entry, LatestEditorState } from './editingState';

export type EditorOutputOptions = {
  client: OutputClient;
  hdr: HdrClient;
  hdrAvailable: boolean;
  latest: RefObject<LatestEditorState>;
  imageRef: RefObject<HTMLImageElement | null>;
  /** The capture's own source, which the edit project keeps beside the edited one. */
  capturedSourceUrl: string;
  sessionId: string;
  /** Everything an output must see finished first. */
  settle: () => void;
  /** Applies a pending crop; null when it could not be applied. */
  applyCropDraft: () => Entry | null;
  output: OutputState;
  setOutput: Dispatch<SetStateAction<OutputState>>;
  onStatus: (key: MessageKey) => void;
  t: (key: MessageKey) => string;
};

export function useEditorOutput({ client, hdr, hdrAvailable, latest, imageRef, capturedSourceUrl, sessionId, settle, applyCropDraft, output, setOutput, onStatus, t }: EditorOutputOptions) {
  const cache = useRef(new RenderCache());
  const decoded = useRef(new DecodedSource());
  const [hdrPreparing, setHdrPreparing] = useState(false);
  useEffect(() => () => decoded.current.dispose(), []);

  const translate = useCallback((key: MessageKey) => t(key), [t]);

  const renderFor = useCallback(
    async (fmt: RasterFormat): Promise<Uint8Array> => {
      settle();
      const entry = applyCropDraft();
      if (!entry) throw new Error(t('annotation.cropApplyFailed'));
      const bg = latest.current.background;
      const drawn = bg.kind === 'transparent' && fmt !== 'png' ? { ...bg, kind: 'original' as const } : bg;
      const windowOptions = windowOptionsFor(entry.document, bg, latest.current.windowBackground);
      const key = JSON.stringify({ doc: { ...entry.document, selectedId: null }, url: entry.sourceUrl, fmt, drawn, windowOptions });
      return cache.current.get(key, async () => {
        // The shown image is already loaded; decoding a 4K source again costs more than drawing it.
        const shown = imageRef.current;
        const source = (await decoded.current.get(entry.sourceUrl)) ?? (shown && shown.complete && shown.naturalWidth > 0 && shown.getAttribute('src') === entry.sourceUrl ? shown : undefined);
        return flatten({ document: entry.document, sourceUrl: entry.sourceUrl, format: fmt, background: drawn, ...(windowOptions ? { windowOptions } : {}), ...(source ? { source } : {}) });
      });
    },
    [applyCropDraft, settle, t, latest, imageRef],
  );

  const projectFor = useCallback(
    (fmt: RasterFormat) => {
      const entry = latest.current.history.present;
      return editProjectPayload({
        document: entry.document,
        sourceUrl: entry.sourceUrl,
        capturedSourceUrl,
        format: fmt,
        background: latest.current.background,
        windowBackground: latest.current.windowBackground,
      });
    },
    [capturedSourceUrl, latest],
  );

  const preparer = useMemo(() => new HdrPreparer(hdr, () => sessionId, setHdrPreparing), [hdr, sessionId]);
  useEffect(() => () => preparer.cancel(), [preparer]);

  const actions = useMemo(
    () =>
      new OutputActions({
        client,
        sessionId: () => latest.current.history.present.document.image.sessionId,
        render: renderFor,
        project: projectFor,
        exportFormat: () => latest.current.format,
        hdrExport: () => {
          const { format: fmt, history: h } = latest.current;
          // Without HDR editing a document's stored gains are drawn at standard range and saved as an ordinary file.
          if (!hdrAvailable) return fmt === 'heic' ? Promise.reject(new Error(t('hdr.unsupported'))) : null;
          if (fmt !== 'heic' && !hasHdrContent(h.present.document.annotations)) return null;
          const entry = h.present;
          const hdrFormat = fmt;
          const key = hdrRequestKey({ document: entry.document, sourceUrl: entry.sourceUrl, background: latest.current.background, windowBackground: latest.current.effectiveWindow ?? null, format: hdrFormat });
          return exportHdr({
            preparer,
            hdr,
            output: client,
            sessionId: entry.document.image.sessionId,
            format: hdrFormat,
            key,
            build: async () => {
              const sdrBytes = await renderFor('png');
              const maskBytes = await gainMaskPng(latest.current.history.present.document, latest.current.background);
              return { sdrBytes, maskBytes, project: projectFor(hdrFormat === 'jpeg' ? 'jpeg' : 'png') };
            },
          });
        },
        translate,
        onChange: setOutput,
      }),
    [client, renderFor, projectFor, translate, hdr, hdrAvailable, preparer, t, latest, setOutput],
  );

  useEffect(() => {
    if (output.status) onStatus(output.status);
  }, [output.status, onStatus]);

  const abandon = useCallback(() => {
    preparer.cancel();
    void actions.cancel();
  }, [preparer, actions]);

  return {
    actions,
    /** Renders the current document; a smaller copy starts from this PNG. */
    renderFor,
    hdrPreparing,
    cancelHdr: () => preparer.cancel(),
    /** Stops whatever runs and lets the host close the editor. */
    abandon,
    /** The shown image is ready: decode it once for outputs to draw from. */
    prepareSource: (url: string, img: HTMLImageElement) => decoded.current.prepare(url, img),
    /** A new session makes every cached render stale. */
    clearRenders: () => cache.current.clear(),
  };
}

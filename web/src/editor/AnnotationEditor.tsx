// The screenshot annotation editor: it holds the tool, the popovers and the
// editor's status, composes the hooks that own the document, view, crop,
// styles, tool choice, keys, pointer and outputs, and lays out the stage and
// its panels.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  IDLE,
  deleteSelected,
  hasHdrContent,
  nudgeSelected,
  selectAnnotation,
  selectedAnnotation,
  FULL_CROP,
  type AnnotationDocument,
  type ToolName,
} from '../annotations';
import { outputClient as defaultOutputClient } from '../annotations/output/outputClient';
import { IDLE_OUTPUT, type OutputState } from '../annotations/output/outputActions';
import type { RasterFormat } from '../annotations/output/editProject';
import { hdrClient as defaultHdrClient } from '../annotations/hdr/hdrClient';
import { hdrSizeAllowed } from '../annotations/hdr/hdrOutput';
import { webgpuBackend } from '../annotations/hdr/webgpuSurface';
import type { LiveCanvasState } from '../annotations/hdr/liveHdrCanvas';
import { useI18n, type MessageKey } from '../i18n';
import { ConfirmDialog } from '../shared/widgets';
import { backgroundLayout } from '../settings/BackgroundSettingsControl';
import { ZOOM_STEP, panelPlacement } from './editorLayout';
import { focusKind, type KeyContext } from './editorKeys';
import { optionSections } from './toolOptionsModel';
import { windowOptionsFor } from './outputBackground';
import { sameJson } from './sameJson';
import { placeTooltip } from './placeTooltip';
import type { LatestEditorState } from './editingState';
import { useEditDocument } from './useEditDocument';
import { useElementClipboard } from './useElementClipboard';
import { useOutputChoices } from './useOutputChoices';
import { useEditorView } from './useEditorView';
import { useCropAndRotate } from './useCropAndRotate';
import { useToolSettings } from './useToolSettings';
import { useEditorOutput } from './useEditorOutput';
import { useSessionChange } from './useSessionChange';
import { hasUnsavedChanges } from './unsavedChanges';
import { useEditorKeyboard } from './useEditorKeyboard';
import { useStagePointer } from './useStagePointer';
import { useToolCommands } from './useToolCommands';
import { useQrDetection } from './useQrDetection';
import { useScrollingCapture } from './useScrollingCapture';
import { useHdrSupport } from './useHdrSupport';
import { useDisplayRange } from './useDisplayRange';
import { EditorBackdrop } from './EditorBackdrop';
import { EditorStage } from './EditorStage';
import { LiveHdrPreview } from './LiveHdrPreview';
import { InlineEditors } from './InlineEditors';
import { EditorTopbar } from './EditorTopbar';
import { EditorToolbar, type OutputMenu } from './EditorToolbar';
import { ToolOptionsPanel } from './ToolOptions';
import { ColorPanel } from './ColorPanel';
import { QrResults } from './QrResults';
import { EditorMessages } from './EditorMessages';
import { SmallerCopyDialog } from './SmallerCopyDialog';
import type { AnnotationEditorProps } from './annotationEditorProps';
import './editor.css';

export type { AnnotationEditorProps, ExternalOperation } from './annotationEditorProps';

export default function AnnotationEditor(props: AnnotationEditorProps) {
  const { t } = useI18n();
  const client = props.outputClient ?? defaultOutputClient;
  const hdr = props.hdrClient ?? defaultHdrClient;
  const initialFormat: RasterFormat = props.initialFormat ?? 'png';
  // Latest values for the long-lived handlers below; filled in once this render's values are known.
  const latest = useRef({} as LatestEditorState);
  const imageRef = useRef<HTMLImageElement>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const copyChevronRef = useRef<HTMLButtonElement>(null);
  const editingStarted = useRef(false);
  const readyReported = useRef(false);

  const [tool, setTool] = useState<ToolName>('select');
  const [output, setOutput] = useState<OutputState>(IDLE_OUTPUT);
  const [discardOpen, setDiscardOpen] = useState(false);
  const [menu, setMenu] = useState<OutputMenu | null>(null);
  const [colorPanel, setColorPanel] = useState(false);
  const [smallerOpen, setSmallerOpen] = useState(false);
  const [ocrOpen, setOcrOpen] = useState(false);
  const [statusKey, setStatusKey] = useState<MessageKey | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [edits, setEdits] = useState(0);
  const [hdrOn, setHdrOn] = useState(false);
  const [liveState, setLiveState] = useState<LiveCanvasState | null>(null);
  const [busyHost, setBusyHost] = useState(false);
  const { available: hdrAvailable, canvasAvailable: hdrCanvasAvailable } = useHdrSupport(hdr);
  const displayRange = useDisplayRange();
  const closePopovers = useCallback(() => {
    setMenu(null);
    setColorPanel(false);
  }, []);

  // The document, its selection and the element clipboard.
  const edit = useEditDocument({ image: props.image, sourceUrl: props.sourceUrl, initialDocument: props.initialDocument, latest, onNotice: setStatusKey });
  const { history, setHistory, preview, setPreview, pointer, setPointer, guides, textEditor, setTextEditor, qrInput, setQrInput, commit, commitDocument, replaceSelection, closeTextEditor, settle } = edit;
  const elements = useElementClipboard({ latest, commitDocument, onStatus: setStatusKey, onError: setError, t });
  const select = useCallback((document: AnnotationDocument) => {
    replaceSelection(document);
    elements.followSelection(document);
  }, [replaceSelection, elements.followSelection]);
  const present = history.present;
  const doc = preview ?? present.document;
  const image = doc.image;
  const W = image.widthPixels;
  const H = image.heightPixels;
  const selected = selectedAnnotation(doc);
  const editorOpen = textEditor !== null || qrInput !== null;

  // Output choices and the layout they give.
  const hdrContent = hasHdrContent(present.document.annotations);
  const { initial, format, background, windowBackground, setWindowBackground, chooseFormat, chooseBackground } = useOutputChoices({
    initialFormat,
    initialBackground: props.initialBackground,
    initialWindowBackground: props.initialWindowBackground,
    sessionId: props.image.sessionId,
    hdrContent,
    hdrAvailable,
    isWindow: image.target.kind === 'window',
  });
  const effectiveWindow = windowOptionsFor(present.document, background, windowBackground);
  const layout = backgroundLayout(W, H, background);
  const outputSize = { width: layout.outputWidthPixels, height: layout.outputHeightPixels };
  const busy = output.busy || busyHost || Boolean(props.externalOperation?.pending);

  const view = useEditorView({ image, displayFrame: props.displayFrame, previewRect: props.previewRect, maxFitScale: props.maxFitScale, outputSize, layout, toolbarRef, busy });
  const { frameRef, displayFrame, frame, previewRect, outputBox, imageBox, toolbar } = view;
  const k = view.scale;
  const crop = useCropAndRotate({
    latest,
    imageRef,
    tool,
    setTool,
    commit,
    settle,
    onImageChanged: elements.forget,
    setEdits,
    setError,
    t,
    toImagePoint: (x, y) => view.toFraction(x, y).point,
    busy,
  });
  const { cropDraft, setCropDraft, cropValid, applyCropDraft } = crop;
  const settings = useToolSettings({
    initialColor: props.initialColor,
    latest,
    commitDocument,
    select,
    setTool,
    setTextEditor,
    toggleColorPanel: () => {
      setMenu(null);
      setColorPanel((open) => !open);
    },
  });
  const { style, options, setSequence, colorError, chooseColor, chooseColorSpace, updateSelected, toolHandlers } = settings;

  latest.current = { history, doc, tool, style, options, cropDraft, textEditor, qrInput, background, windowBackground, format, effectiveWindow, pointer };

  const shownImage = useCallback(() => imageRef.current, []);
  const { actions, renderFor, hdrPreparing, cancelHdr, abandon, prepareSource, clearRenders } = useEditorOutput({
    client,
    hdr,
    hdrAvailable,
    latest,
    imageRef,
    capturedSourceUrl: props.sourceUrl,
    sessionId: props.image.sessionId,
    settle,
    applyCropDraft,
    output,
    setOutput,
    onStatus: setStatusKey,
    t,
  });

  useSessionChange(props.image, props.sourceUrl, () => {
    edit.carryToSession(props.image, props.sourceUrl);
    setCropDraft(null);
    elements.forget();
    closePopovers();
    clearRenders();
  });

  const edited = hasUnsavedChanges({ imageEdits: edits, undoSteps: history.past.length, cropDraft, background, windowBackground }, initial);
  useEffect(() => {
    if (editingStarted.current) return;
    const started = edited || pointer.gesture !== null || textEditor !== null || qrInput !== null || tool === 'crop' || present.document.annotations.length > 0;
    if (started) {
      editingStarted.current = true;
      props.onEditingStarted?.();
    }
  });

  const requestClose = useCallback(() => {
    if (output.pending) return setDiscardOpen(true);
    const now = latest.current;
    const unsaved = hasUnsavedChanges({ imageEdits: edits, undoSteps: now.history.past.length, cropDraft: now.cropDraft, background: now.background, windowBackground: now.windowBackground }, initial);
    if (unsaved) setDiscardOpen(true);
    else abandon();
  }, [abandon, edits, initial, output.pending]);

  // Tools and the undo buttons.
  const { chooseTool, undo, redo, canUndo, canRedo } = useToolCommands({
    latest,
    history,
    setHistory,
    cropDraft,
    setCropDraft,
    resetCropDraft: crop.resetCropDraft,
    setTool,
    setPointer,
    setPreview,
    setSequence,
    closeTextEditor,
    closePopovers,
    select,
  });

  // Keyboard. Escape and a lost window focus both end whatever drag is running.
  const dropGestures = () => {
    setPointer(IDLE);
    setPreview(null);
    crop.dropCropDrag();
    view.dropPan();
  };
  const { spaceHeld } = useEditorKeyboard({
    context: (): KeyContext => ({
      focus: focusKind(document.activeElement),
      dialogOpen: smallerOpen,
      historyPending: output.pending !== null,
      hostPending: Boolean(props.externalOperation?.pending),
      hostUpdatingSelection: Boolean(props.selectionUpdatePending),
      outputRunning: output.busy && output.pending === null,
      hdrPreparing,
      popoverOpen: menu !== null || colorPanel,
      gesture: pointer.gesture !== null || crop.cropDragging(),
      tool,
      cropDraft: cropDraft !== null,
      selection: selected !== undefined,
    }),
    blocked: discardOpen,
    commands: {
      openDiscard: () => setDiscardOpen(true),
      cancelHost: () => props.externalOperation?.cancel?.(),
      cancelHdr,
      closePopovers,
      cancelGesture: dropGestures,
      applyCrop: () => {
        applyCropDraft();
      },
      undo,
      redo,
      discardCropDraft: crop.resetCropDraft,
      nudge: (action) => updateSelected((d) => nudgeSelected(d, action.dx, action.dy)),
      delete: () => updateSelected(deleteSelected),
      cancelCrop: crop.cancelCrop,
      clearSelection: () => select({ ...latest.current.history.present.document, selectedId: null }),
      close: requestClose,
    },
    shortcuts: {
      copyImage: () => void actions.copy(),
      save: () => void actions.export(false),
      saveAs: () => void actions.export(true),
      complete: () => void actions.complete(),
      elementCopy: () => elements.run('elementCopy'),
      elementCut: () => elements.run('elementCut'),
      elementPaste: () => elements.run('elementPaste'),
      elementDuplicate: () => elements.run('elementDuplicate'),
    },
    onWindowBlur: dropGestures,
  });

  // Pointer input on the stage.
  const { hint, onStageDown, onStageMove, onStageUp, onDoubleClick } = useStagePointer({
    latest,
    edit,
    settings,
    view,
    crop,
    image,
    selected,
    tool,
    setTool,
    select,
    closePopovers,
    onNotice: setStatusKey,
    spaceHeld,
    dimensionUnit: props.dimensionUnit ?? 'pixels',
    blocked: busy || output.pending !== null,
  });

  // QR results, a moment after the editor shows.
  const qrCodes = useQrDetection(props.qrClient, props.image.sessionId, Boolean(props.externalOperation?.pending));
  const scroll = useScrollingCapture({ start: props.startScrollingCapture, captured: props.image, shown: image, cropDraft, unavailable: props.scrollingCaptureUnavailable, busy, setHostBusy: setBusyHost, setError });

  const reportReady = () => {
    if (!readyReported.current) {
      readyReported.current = true;
      props.onReady?.();
    }
  };

  const untouched = present.sourceUrl === props.sourceUrl && present.document.annotations.length === 0 && cropDraft === null && pointer.gesture === null && sameJson(present.document.crop, FULL_CROP);
  const sections = optionSections(tool, selected, hdrOn);
  const hdrTooLarge = hdrOn && !hdrSizeAllowed(outputSize.width, outputSize.height);
  const liveShown =
    hdrOn && hdrAvailable && hdrCanvasAvailable && !hdrTooLarge && !smallerOpen && !discardOpen && !props.externalOperation?.pending && !props.selectionUpdatePending && liveState !== 'failed';
  useEffect(() => {
    if (!liveShown && liveState !== 'failed') setLiveState(null);
  }, [liveShown, liveState]);
  const radius = layout.cornerRadiusPixels * k;

  return (
    <div
      ref={frameRef}
      className="annotation-editor"
      data-busy={busy || output.pending ? 'true' : undefined}
      style={{ width: displayFrame.width, height: displayFrame.height }}
      onPointerOver={(e) => placeTooltip(e.target)}
      onFocus={(e) => placeTooltip(e.target)}
    >
      <EditorBackdrop background={background} layout={layout} outputBox={outputBox} imageBox={imageBox} scale={k} imageWidth={W} sourceUrl={present.sourceUrl} liveReady={liveState === 'ready'} />
      <EditorStage
        imageRef={imageRef}
        document={doc}
        presentDocument={present.document}
        sourceUrl={present.sourceUrl}
        tool={tool}
        spaceHeld={spaceHeld}
        textEditor={textEditor}
        editorOpen={editorOpen}
        guides={guides}
        imageBox={imageBox}
        scale={k}
        borderRadius={layout.titleBarHeightPixels > 0 ? `0 0 ${radius}px ${radius}px` : radius}
        transparent={background.kind === 'transparent'}
        effectiveWindow={effectiveWindow}
        input={{ onPointerDown: onStageDown, onPointerMove: onStageMove, onPointerUp: onStageUp, onDoubleClick, onWheel: view.onWheel }}
        crop={crop}
        onSelectElement={(id) => select(selectAnnotation(latest.current.history.present.document, id))}
        onEditText={(a) => setTextEditor({ draft: a, value: a.text, existing: true })}
        onSourceLoaded={prepareSource}
        onReady={reportReady}
      />
      <LiveHdrPreview
        shown={liveShown}
        failed={liveState === 'failed' && hdrOn}
        backend={props.gpuBackend ?? webgpuBackend}
        box={outputBox}
        document={present.document}
        sourceUrl={present.sourceUrl}
        background={background}
        windowOptions={effectiveWindow}
        displayIsHdr={displayRange === 'hdr'}
        source={shownImage}
        onState={setLiveState}
      />
      {props.selectionAdjustment && (
        <div
          className="annotation-editor__selection-surface"
          aria-label={t('capture.screenSelectionSurface')}
          // Only the select tool moves the selection; any other tool's first press is its first edit.
          data-presses={tool === 'select' && !spaceHeld ? 'selection' : 'tool'}
          style={{ left: previewRect.x, top: previewRect.y, width: previewRect.width, height: previewRect.height }}
        >
          {props.selectionAdjustment}
        </div>
      )}
      <InlineEditors
        textEditor={textEditor}
        qrInput={qrInput}
        imageBox={imageBox}
        imageHeight={H}
        scale={k}
        qrColor={style.color}
        qrFontSize={options.textFontSize}
        onTextChange={setTextEditor}
        onQrChange={setQrInput}
        onClose={closeTextEditor}
      />
      {hint && (
        <div className="annotation-editor__hint" style={{ left: hint.x, top: hint.y }} aria-hidden="true">
          {hint.text}
        </div>
      )}
      <EditorTopbar
        placement={toolbar}
        frame={frame}
        menu={menu}
        onPressOutside={() => setMenu(null)}
        toolbarRef={toolbarRef}
        anchorKey={tool}
        colorPanel={
          colorPanel ? (
            <ColorPanel
              color={{ hex: (selected && 'color' in selected ? selected.color : style.color).slice(0, 7), colorSpace: style.colorSpace ?? 'srgb' }}
              onColor={chooseColor}
              onColorSpace={chooseColorSpace}
              onClose={() => setColorPanel(false)}
            />
          ) : null
        }
        toolOptions={
          sections && sections.length > 0 && menu === null && !ocrOpen ? (
            <ToolOptionsPanel tool={tool} sections={sections} selected={selected} style={style} options={options} imageHeight={H} hdrAvailable={hdrAvailable} editorOpen={editorOpen} on={toolHandlers} />
          ) : null
        }
        toolbar={
          <EditorToolbar
            ref={toolbarRef}
            tool={tool}
            busy={busy || output.pending !== null}
            adjusting={Boolean(props.selectionAdjustment)}
            canUndo={canUndo}
            canRedo={canRedo}
            zoom={view.zoom}
            cropActive={tool === 'crop'}
            cropValid={cropValid}
            hdr={{ available: hdrAvailable, on: hdrOn, tooLarge: hdrTooLarge, content: hdrContent, display: displayRange, liveUnsupported: liveState === 'unsupported' }}
            format={format}
            hdrFormatOffered={hdrAvailable || format === 'heic'}
            background={background}
            isWindow={image.target.kind === 'window'}
            windowBackground={windowBackground}
            canDrag={Boolean(client.drag)}
            menu={menu}
            menuPlacement={panelPlacement(toolbar, frame.height, menu === 'background' ? 640 : 200)}
            copyChevronRef={copyChevronRef}
            scroll={scroll.offered ? { tooShort: scroll.tooShort, ...(scroll.unavailable ? { unavailable: scroll.unavailable } : {}) } : null}
            textRecognition={props.textRecognition?.({ offered: untouched, disabled: busy, onOpenChange: setOcrOpen }) ?? null}
            onTool={chooseTool}
            onRotate={() => {
              setMenu(null);
              crop.rotate();
            }}
            onApplyCrop={() => applyCropDraft()}
            onCancelCrop={crop.cancelCrop}
            onHdr={setHdrOn}
            onUndo={undo}
            onRedo={redo}
            onZoomIn={() => view.zoomBy(ZOOM_STEP)}
            onZoomOut={() => view.zoomBy(1 / ZOOM_STEP)}
            onZoomReset={view.resetZoom}
            onPin={() => void actions.pin()}
            onScroll={() => void scroll.start()}
            onCancel={requestClose}
            onExport={(again) => void actions.export(again)}
            onComplete={() => void actions.complete()}
            onDrag={(origin) => void actions.drag(origin)}
            onMenu={(m) => {
              setColorPanel(false);
              setMenu((open) => (open === m ? null : m));
            }}
            onFormat={(next) => {
              chooseFormat(next);
              setMenu(null);
            }}
            onBackground={chooseBackground}
            onWindowBackground={setWindowBackground}
            onSmallerCopy={() => {
              setMenu(null);
              setSmallerOpen(true);
            }}
            onToolbarDrag={view.moveToolbar}
          />
        }
      >
        {qrCodes.results && (
          <QrResults
            results={qrCodes.results}
            client={props.qrClient!}
            sessionId={props.image.sessionId}
            output={client}
            onBusy={setBusyHost}
            onStatus={setStatusKey}
            onError={setError}
            onDismiss={() => {
              qrCodes.dismiss();
              (toolbarRef.current?.querySelector('button:not(:disabled)') as HTMLElement | null)?.focus();
            }}
          />
        )}
      </EditorTopbar>
      <EditorMessages
        working={output.busy && !output.pending}
        updatingSelection={Boolean(props.selectionUpdatePending)}
        liveLoading={liveState === 'loading'}
        statusKey={statusKey}
        hdrPreparing={hdrPreparing}
        onCancelHdr={cancelHdr}
        outputSize={outputSize}
        colorError={colorError}
        error={output.error ?? error ?? props.externalOperation?.error ?? null}
        pending={output.pending}
        onRetry={() => void actions.retry()}
        onGiveUp={() => setDiscardOpen(true)}
        operation={props.externalOperation}
      />
      {smallerOpen && (
        <SmallerCopyDialog
          prepare={() => renderFor('png')}
          colorSpace={image.colorSpace ?? 'srgb'}
          copying={output.busy}
          restoreFocusRef={copyChevronRef}
          onCopy={async (png) => {
            await actions.copySmaller(png);
            if (actions.state.error) throw new Error(actions.state.error);
          }}
          onClose={() => setSmallerOpen(false)}
        />
      )}
      {discardOpen && (
        <ConfirmDialog
          title={t('annotation.discardTitle')}
          message={t('annotation.discardMessage')}
          confirmLabel={t('annotation.discardConfirm')}
          onCancel={() => setDiscardOpen(false)}
          onConfirm={() => {
            setDiscardOpen(false);
            abandon();
          }}
        />
      )}
    </div>
  );
}

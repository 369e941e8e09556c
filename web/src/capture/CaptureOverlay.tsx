// The overlay view of one display: it composes the hooks that follow the
// active display and the pointer, turn pointer and keyboard input into
// selection actions, and confirm or cancel the capture, and lays out the
// surface, the loupe, the controls, the recording views, the panels and the
// editor. Geometry is in global points; a client point becomes global by
// adding the display's origin (the window covers the display).
import { useCallback, useMemo, useRef, useState, type ReactElement } from 'react';
import type { LaunchIntent } from '../app/routes';
import { useI18n } from '../i18n';
import { dragSelectionModeOf, type RecordingSettings } from '../shared/defaults';
import type { AppSettings } from '../shared/types';
import type { CaptureClient, CaptureOutputClient, DesktopCapabilities } from './captureClient';
import type { PersistSettings, RefreshContext } from './CaptureOverlayApp';
import { useCaptureCancel } from './confirm/useCaptureCancel';
import { useOverlayCapture } from './confirm/useOverlayCapture';
import { DirectTextCapture } from './editor-handover/DirectTextCapture';
import { EditorLayer } from './editor-handover/EditorLayer';
import { provisionalSelection } from './editor-handover/provisionalSelection';
import { useEditorHitRegions } from './editor-handover/useEditorHitRegions';
import { useEditorModule } from './editor-handover/useEditorModule';
import { useElementDragController } from './elementDrag/useElementDragController';
import { useShiftSelection } from './elementDrag/useShiftSelection';
import { useDimensionUnit } from './geometry/useDimensionUnit';
import { COPY_SHORTCUT_LABEL } from './loupe/loupeRules';
import { PixelLoupe } from './loupe/PixelLoupe';
import { useOverlayLoupe } from './loupe/useOverlayLoupe';
import { initialSelectionFor } from './overlay/initialSelection';
import { OverlayError, pageError, repeatIssueText } from './overlay/OverlayError';
import { elementSelectionAvailable, modeHintText, type Workflow } from './overlay/overlayRules';
import { SelectionActionBar } from './overlay/SelectionActionBar';
import { SelectionBox } from './overlay/SelectionBox';
import { useDisplayActivation } from './overlay/useDisplayActivation';
import { useFrozenFrame } from './overlay/useFrozenFrame';
import { useHintPlacement } from './overlay/useHintPlacement';
import { useHoveredElement } from './overlay/useHoveredElement';
import { ANY_ELEMENT_SELECTION, useOverlayKeyboard } from './overlay/useOverlayKeyboard';
import { usePointerOptions } from './overlay/usePointerOptions';
import { useSelectionTargets } from './overlay/useSelectionTargets';
import { useSurfacePointer } from './overlay/useSurfacePointer';
import { useTrackerFollowing } from './overlay/useTrackerFollowing';
import { EmbeddedRecordingBar } from './recording/EmbeddedRecordingBar';
import { canConfigure, showsPreviews } from './recording/overlayRecordingState';
import { RecordingCountdown } from './recording/RecordingCountdown';
import { OverlayRecordingPanel } from './recording/OverlayRecordingPanel';
import { RecordingSelectionPreview } from './recording/RecordingSelectionPreview';
import { useCameraPreview } from './recording/useCameraPreview';
import { useRecordingPreflight, type RecordingPreflightClient } from './recording/useRecordingPreflight';
import type { ScrollCaptureClient } from './scrollCaptureClient';
import { createSelectionState } from './selection/selectionReducer';
import { ScreenshotSettingsPanel } from './settings/ScreenshotSettingsPanel';
import { useScreenshotSettings } from './settings/useScreenshotSettings';
import { useSettingsPanels } from './settings/useSettingsPanels';
import { relativeRect } from './sizes/SelectionResizeTargets';
import type { CaptureContextPayload, DisplayInfo } from './types';
import { useSelectionStore } from './useSelectionStore';

export type CaptureOverlayProps = {
  displayId: string;
  captureSessionId: string;
  client: CaptureClient;
  context: CaptureContextPayload;
  display: DisplayInfo;
  settings: AppSettings;
  capabilities: DesktopCapabilities;
  refreshContext: RefreshContext;
  persistSettings: PersistSettings;
  initialWorkflow: Workflow;
  textCapture: boolean;
  launchIntent: LaunchIntent;
  forceFrozenFrame: boolean;
  /**
   * No compositing manager: what the page leaves transparent shows as a plain
   * fill, not the screen, so the still image stays drawn while scrolling.
   */
  opaqueWindow?: boolean;
  initialDisplayId: string | null;
  scrollCaptureClient: ScrollCaptureClient;
  outputClient: CaptureOutputClient;
  recordingClient: RecordingPreflightClient;
};

export function CaptureOverlay(props: CaptureOverlayProps): ReactElement {
  const { t } = useI18n();
  const { client, display, context, capabilities, settings, textCapture, launchIntent } = props;
  const frame = display.framePoints;

  const repeat = launchIntent.kind === 'repeat' ? launchIntent : null;

  // ---- the mode, the selection and the display's activation

  const [workflow, setWorkflow] = useState<Workflow>(props.initialWorkflow);
  const initial = useMemo(() => initialSelectionFor({ repeat, display, context, initialDisplayId: props.initialDisplayId }, props.initialWorkflow), []); // eslint-disable-line react-hooks/exhaustive-deps
  const activation = useDisplayActivation({
    client,
    displayId: display.id,
    initiallyActive:
      props.initialDisplayId !== null
        ? props.initialDisplayId === display.id
        : initial.preselected !== null || context.displays.length === 1,
    preselected: initial.preselected !== null,
  });
  const { active, activeRef, lastPointer, suppressed } = activation;
  const screenshotSettings = useScreenshotSettings(props.captureSessionId, settings);
  // A failed settings write, the unit's or the screenshot panel's: shown in the open panel, else as the page's error.
  const [saveError, setSaveError] = useState<string | null>(null);

  const store = useSelectionStore(() => createSelectionState(display, context.windows, context.uiElements, initial.selection));
  const { state } = store;

  const available = elementSelectionAvailable(workflow, launchIntent, capabilities.platform);
  const drag = useElementDragController(
    () => ({
      state: store.current(),
      dispatch: store.dispatch,
      available,
      enabled: dragSelectionModeOf(settings) === 'elements',
      resolve: (anchor, point) =>
        props.captureSessionId
          ? client.resolveDragElements(props.captureSessionId, display.id, anchor, point)
          : Promise.resolve(null),
    }),
    available,
  );
  const dispatch = drag.dispatch;

  // ---- record mode's settings and start, and its camera preview

  const recordingFlow = useRecordingPreflight({
    sessionId: props.captureSessionId,
    settings,
    capabilities,
    persistSettings: props.persistSettings,
    client: props.recordingClient,
    listening: workflow === 'recording',
    // Called as a recording starts, long after the session below exists.
    releasePreviews: () => cameraSession.releaseForRecording(),
    cancelCapture: () => dispatch({ type: 'cancel' }),
  });
  const cameraSession = useCameraPreview({
    wanted:
      workflow === 'recording' &&
      recordingFlow.edited.camera &&
      recordingFlow.cameraPermission === 'granted' &&
      state.status !== 'cancelled' &&
      showsPreviews(recordingFlow.recording.phase),
    deviceId: recordingFlow.edited.cameraDeviceId,
  });

  // ---- how pointer input is read

  const interaction = state.interaction;
  const shift = useShiftSelection(interaction, drag.status);
  const shiftSelection = shift.active;

  const hovered = useHoveredElement(display.id, store);
  const { options, altHeld } = usePointerOptions({
    workflow,
    windowRecording: capabilities.windowRecording,
    hoveredElement: hovered.element !== null,
    textCapture,
    defaultLaunch: launchIntent.kind === 'default',
    store,
  });

  // ---- the still screen, the ready signal and the editor module

  const editorModule = useEditorModule();
  const { Editor } = editorModule;
  const still = useFrozenFrame({
    client,
    captureSessionId: props.captureSessionId,
    displayId: display.id,
    requested: props.forceFrozenFrame,
    afterReady: props.initialWorkflow === 'screenshot' && !textCapture ? editorModule.preload : null,
  });
  const { frozen, frame: frozenFrame, error: frozenError } = still;

  // ---- what the pointer may point at now

  const hintPlacement = useHintPlacement(context, display);
  const { placement, top } = hintPlacement;
  const panelOpen =
    (workflow === 'screenshot' && screenshotSettings.open) || (workflow === 'recording' && recordingFlow.panelOpen);
  const capturing = state.status === 'capturing';
  const targetable =
    state.status === 'selecting' ||
    (state.status === 'ready' &&
      (state.selection?.kind === 'window' || state.selection?.kind === 'display' || state.selectedUiElementId !== null));

  // ---- the pixel loupe

  const loupe = useOverlayLoupe({
    client,
    display,
    stillRequested: props.forceFrozenFrame,
    frozen,
    frozenFrame,
    panelOpen,
    targetable,
  });
  const { live, point: pointLoupe } = loupe;

  // ---- following the tracker and the targets

  useTrackerFollowing({
    client,
    display,
    initialDisplayId: props.initialDisplayId,
    activation,
    hint: hintPlacement,
    loupe: { point: pointLoupe, requestLivePreview: live.requestLivePreview },
    onElement: hovered.report,
    panelOpen,
    options,
    dispatch,
  });
  useSelectionTargets({
    context,
    hoveredElement: hovered.element,
    store,
    activation,
    workflow,
    panelOpen,
    options,
    frozen,
    refreshContext: props.refreshContext,
  });

  // ---- confirmation

  const capture = useOverlayCapture({
    client,
    scrollCaptureClient: props.scrollCaptureClient,
    captureSessionId: props.captureSessionId,
    displayId: display.id,
    workflow,
    textCapture,
    defaultLaunch: launchIntent.kind === 'default',
    repeat,
    frozen,
    frozenFrame,
    store,
    dispatch,
    refreshContext: props.refreshContext,
    activation,
    preselectedWindowId: initial.preselected,
    loadEditor: editorModule.load,
    waitForLoupe: () => live.settled(),
    recording: recordingFlow,
  });
  const { confirmation, scroll, recapture, confirmSelection, startScrollingFromBar, editorReady } = capture;

  // ---- cancelling

  const { cancelCapture } = useCaptureCancel({
    client,
    status: state.status,
    dispatch,
    confirmation,
    scroll,
    resultRef: capture.resultRef,
    recording: recordingFlow,
  });

  // ---- workflow switching

  const switchWorkflow = useCallback(() => {
    if (textCapture) return;
    const next: Workflow = workflow === 'screenshot' ? 'recording' : 'screenshot';
    if (next === 'recording' && !capabilities.recording) return;
    dispatch({ type: 'resetSelection' });
    setWorkflow(next);
    screenshotSettings.publish('selecting', screenshotSettings.committed);
    loupe.putAway();
  }, [textCapture, workflow, capabilities.recording, dispatch, loupe, screenshotSettings]);

  // ---- the dimension unit and the settings panels

  const { unit, saving: unitSaving, change: changeUnit } = useDimensionUnit({
    settings,
    persistSettings: props.persistSettings,
    onSaveError: setSaveError,
  });
  const panels = useSettingsPanels({
    workflow,
    screenshotSettings,
    recordingFlow,
    persistSettings: props.persistSettings,
    store,
    display,
    activation,
    loupe,
    onSaveError: setSaveError,
  });

  // ---- pointer input on the surface and the keyboard

  const surface = useSurfacePointer({
    display,
    workflow,
    panelOpen,
    capturing,
    dragBusy: drag.busy,
    shiftSelection,
    frozen,
    preselected: initial.preselected !== null,
    activation,
    store,
    dispatch,
    options,
    hint: hintPlacement,
    loupe: { point: pointLoupe, requestLivePreview: live.requestLivePreview, shown: loupe.shown, zoomBy: loupe.zoomBy },
    refreshContext: props.refreshContext,
  });

  useOverlayKeyboard({
    state: () => {
      const current = store.current();
      return {
        status: current.status,
        gesturePointerId: current.interaction.kind !== 'idle' ? current.interaction.pointerId : null,
        workflow,
        textCapture,
        panelOpen,
        dragBusy: drag.busy,
        elementSelectionAvailable: available,
        shiftSelection,
        loupeShown: loupe.shown,
        loupeSampled: loupe.sample.current !== null,
        loupeSource: loupe.source !== null,
        targetable,
        recordingConfigurable: canConfigure(recordingFlow.recording.phase),
      };
    },
    commands: {
      nudge: ({ deltaPixels }) => dispatch({ type: 'nudge', deltaPixels }),
      shiftHeld: () => {
        suppressed.current = false;
        dispatch({ type: 'elementDragModifierChanged', held: true, point: activeRef.current ? lastPointer.current : null });
      },
      copyColor: loupe.copyColor,
      applyColor: () => {
        loupe.takeSampledColor();
        confirmSelection();
      },
      nextColorFormat: loupe.nextFormat,
      cancelPanel: panels.cancelOpen,
      cancelCapture,
      switchWorkflow,
      openSettings: ({ panel }) => {
        dispatch({ type: 'cancelElementSelection', id: ANY_ELEMENT_SELECTION });
        if (panel === 'screenshot') panels.openScreenshotSettings();
        else if (panel === 'recording') panels.openRecordingSettings();
      },
      confirmPanel: panels.confirmOpen,
      confirmShiftSelection: () => dispatch({ type: 'confirm' }),
      startOnRelease: ({ pointerId }) => {
        surface.startOnRelease.current = pointerId;
      },
      confirmSelection,
      spaceHeld: () => dispatch({ type: 'spaceChanged', held: true }),
    },
    altHeld,
    dispatch,
  });

  // ---- what is shown

  const selection = state.selection;
  const freeRegion = selection?.kind === 'region' && state.selectedUiElementId === null;
  const adjusting = state.status === 'adjusting';
  const scrolling = scroll.scrolling;
  const showEditor = confirmation.result !== null && (state.status === 'adjusting' || state.status === 'editing');
  const showActionBar = workflow === 'screenshot' && freeRegion && state.status === 'ready' && !state.activationRequested;
  const showHint = !panelOpen && (active || drag.busy) && !showActionBar && !capturing && !adjusting;
  const previewPhase = recordingFlow.recording.phase;
  const recordingBarShown =
    workflow === 'recording' && state.status === 'ready' && selection !== null && !recordingFlow.panelOpen && !scrolling;
  const selectionPreviewShown =
    workflow === 'recording' && state.status === 'ready' && selection !== null && !scrolling && showsPreviews(previewPhase);
  // Edits in the preview reach the committed settings at once while the panel is closed.
  const editFromPreview = (next: RecordingSettings) =>
    recordingFlow.panelOpen ? recordingFlow.setEdited(next) : recordingFlow.commitEdited(next);
  const hint = modeHintText(t, {
    workflow,
    textCapture,
    recordingBarShown,
    elementStatus: drag.status,
    shiftSelection,
    shiftSelectionFailed: shift.failed,
    elementSelectionAvailable: available,
  });
  const repeatError = repeatIssueText(t, repeat?.issue ?? null);
  const errorText = pageError(
    {
      selection: state.error,
      recording: recordingFlow.recordingError,
      save: saveError,
      scroll: scroll.error,
      frozen: frozenError,
      repeat: repeatError,
    },
    { workflow, panelOpen, scrolling },
  );

  // The native side learns where the editor takes input; elsewhere clicks pass through the window.
  const editorLayerRef = useRef<HTMLDivElement | null>(null);
  const hitRegions = useEditorHitRegions(
    confirmation.editorReady && state.status === 'editing' && !textCapture && showEditor && !scrolling,
    editorLayerRef,
    (regions) => client.updateEditorHitRegions(regions),
  );

  const rootClass = [
    'capture-overlay',
    'capture-overlay--smart',
    `capture-overlay--${workflow}`,
    scrolling ? 'capture-overlay--scrolling' : '',
    props.opaqueWindow ? 'capture-overlay--opaque' : '',
    adjusting ? 'capture-overlay--adjusting' : '',
    capturing ? 'capture-overlay--capturing' : '',
    state.spaceHeld && freeRegion ? (interaction.kind === 'moving' ? 'capture-overlay--space-moving' : 'capture-overlay--space-move') : '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <main className={rootClass} data-view="capture" data-display-id={display.id}>
      {frozen && frozenFrame ? (
        <img
          className="capture-overlay__frozen-frame"
          alt=""
          draggable={false}
          src={client.imageSource(frozenFrame.sourcePath)}
          onLoad={still.imageLoaded}
          onError={still.imageFailed}
        />
      ) : null}
      {!showEditor || adjusting || scrolling ? (
        <section
          className="capture-overlay__surface"
          aria-label={t('capture.screenSelectionSurface')}
          inert={capturing || panelOpen || adjusting}
          aria-busy={drag.busy || undefined}
          data-element-selection={shiftSelection ? 'shift' : undefined}
          {...surface.handlers}
        >
          <SelectionBox
            state={state}
            workflow={workflow}
            unit={unit}
            unitSaving={unitSaving}
            onUnitChange={changeUnit}
            confirming={capturing && confirmation.flashRequested}
            onFlashEnd={capture.flashEnded}
            dispatch={dispatch}
            scrolling={scrolling}
          />
        </section>
      ) : null}
      {!panelOpen && !showEditor && (loupe.pointer !== null || live.preview !== null) ? (
        <PixelLoupe
          pointer={loupe.pointer}
          visible={loupe.shown}
          display={display}
          sourceUrl={loupe.source?.url ?? null}
          loadState={loupe.loadState}
          zoom={loupe.zoom}
          copyState={loupe.copyState}
          copyShortcut={COPY_SHORTCUT_LABEL}
          annotationHint={loupe.annotationColor ? t('capture.pixelApplyReady') : null}
          colorSpace={loupe.source?.colorSpace ?? 'srgb'}
          copyFormat={loupe.colorFormat}
          onSample={(next) => {
            loupe.sample.current = next;
          }}
          onSourceLoaded={loupe.sourceLoaded}
          onSourceFailed={loupe.sourceFailed}
        />
      ) : null}
      {!showEditor && !scrolling ? (
        <div className="capture-fixed-controls" style={{ top }}>
          {showHint ? (
            <div className={`capture-overlay__hint capture-overlay__hint--${placement}`} role="status">
              <span className="capture-overlay__hint-dot" data-workflow={workflow} aria-hidden="true" />
              <span>{hint}</span>
            </div>
          ) : null}
          {showActionBar ? (
            <SelectionActionBar
              selection={selection}
              display={display}
              onRegionChange={(rectPoints) => dispatch({ type: 'setRegionRect', rectPoints })}
              unit={unit}
              unitSaving={unitSaving}
              onUnitChange={changeUnit}
              collapsed={panelOpen}
              textCapture={textCapture}
              scrollPending={scroll.pending}
              captureWaiting={frozen && frozenFrame === null}
              onCancel={cancelCapture}
              onScroll={startScrollingFromBar}
              onCapture={confirmSelection}
            />
          ) : null}
        </div>
      ) : null}
      {/* Its words are the screenshot's ("Click to capture"); the record mode hint already says what a click does there. */}
      {workflow === 'screenshot' && !panelOpen && !selection && active && !showEditor ? (
        <div className="capture-overlay__bottom-hint">{t('capture.smartSelectionHint')}</div>
      ) : null}
      {selectionPreviewShown && selection ? (
        <RecordingSelectionPreview
          rect={relativeRect(selection.rectPoints, frame)}
          scale={display.scaleFactor}
          settings={recordingFlow.edited}
          cameraPermission={recordingFlow.cameraPermission}
          microphonePermission={recordingFlow.microphonePermission}
          displayId={display.id}
          client={props.recordingClient}
          interactive={recordingFlow.panelOpen}
          diagnosticsOpen={recordingFlow.diagnosticsOpen}
          disabled={recordingFlow.saving || previewPhase === 'countdown'}
          onChange={editFromPreview}
          cameraSession={cameraSession}
        />
      ) : null}
      {recordingBarShown ? (
        <EmbeddedRecordingBar
          phase={recordingFlow.recording.phase}
          checking={recordingFlow.checking}
          saving={recordingFlow.saving}
          gesture={drag.busy}
          onStart={confirmSelection}
          onOpenSettings={panels.openRecordingSettings}
          onCancel={cancelCapture}
        />
      ) : null}
      {recordingFlow.recording.phase === 'countdown' ? (
        <RecordingCountdown seconds={recordingFlow.recording.countdownRemaining} />
      ) : null}
      {errorText && (!showEditor || scrolling) ? (
        <OverlayError
          text={errorText}
          frozenError={props.forceFrozenFrame ? frozenError : null}
          repeatError={repeatError}
          capturing={capturing}
          onUseLiveScreen={() => {
            still.chooseLiveScreen();
            if (store.current().status === 'adjusting') dispatch({ type: 'lockSelection' });
          }}
        />
      ) : null}
      {panelOpen ? <div className="capture-overlay__backdrop" aria-hidden="true" /> : null}
      {workflow === 'recording' && panelOpen && (active || recordingFlow.blockedIssue !== null) ? (
        <OverlayRecordingPanel
          flow={recordingFlow}
          settings={settings}
          capabilities={capabilities}
          anchor={selection ? relativeRect(selection.rectPoints, frame) : null}
          cameraSession={cameraSession}
          recordingClient={props.recordingClient}
          displayId={display.id}
          previewInSelection={selectionPreviewShown}
          onConfirm={panels.confirmRecordingSettings}
        />
      ) : null}
      {workflow === 'screenshot' && panelOpen && active ? (
        <ScreenshotSettingsPanel
          value={screenshotSettings.edited}
          onChange={screenshotSettings.setEdited}
          saving={panels.screenshotSaving}
          error={saveError}
          onCancel={panels.cancelScreenshotSettings}
          onConfirm={panels.confirmScreenshotSettings}
        />
      ) : null}
      {showEditor && confirmation.result ? (
        <EditorLayer
          layerRef={editorLayerRef}
          hidden={scrolling}
          inputFailed={hitRegions.failed}
          onRetryInput={hitRegions.retry}
          preloadSource={recapture.preload ? client.imageSource(recapture.preload.sourcePath) : null}
          onPreloaded={recapture.onPreloaded}
          onPreloadFailed={recapture.onPreloadFailed}
        >
          {textCapture ? (
            <DirectTextCapture
              client={client}
              output={props.outputClient}
              result={confirmation.result}
              onReady={editorReady}
            />
          ) : Editor ? (
            <Editor
              image={confirmation.result}
              sourceUrl={client.imageSource(confirmation.result.sourcePath)}
              displayFrame={frame}
              selectionAdjusting={adjusting}
              onEditingStarted={capture.editingStarted}
              onReady={editorReady}
              client={props.outputClient}
              initialColor={loupe.annotationColor}
              selectionUpdatePending={recapture.updatePending}
              provisionalSelection={provisionalSelection({ state, display, frozen, options, current: store.current, dispatch })}
              externalOperationPending={scroll.pending}
              externalOperationPendingLabel={t('capture.scrollStarting')}
              externalOperationError={scroll.error}
              onCancelExternalOperation={cancelCapture}
              onStartScrollingCapture={capture.startScrollingFromEditor}
              initialFormat={screenshotSettings.committed.format}
              initialBackground={screenshotSettings.committed.background}
              qrClient={client.qr}
              ocrClient={client.ocr}
              dimensionUnit={unit}
              onDimensionUnitChange={changeUnit}
              dimensionUnitChangeDisabled={unitSaving}
            />
          ) : null}
        </EditorLayer>
      ) : null}
    </main>
  );
}

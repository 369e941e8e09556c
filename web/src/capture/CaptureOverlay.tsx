// The overlay view of one display: it composes the hooks that follow the
// active display and the pointer, turn pointer and keyboard input into
// selection actions, and confirm or cancel the capture, and lays out the
// surface, the loupe, the controls, the recording views, the panels and the
// editor. Geometry is in global points; a client point becomes global by
// adding the display's origin (the window covers the display).
import { useRef, useState, type ReactElement } from 'react';
import { useI18n } from '../i18n';
import type { AppSettings } from '../shared/types';
import type { CaptureClient, CaptureOutputClient, DesktopCapabilities } from './captureClient';
import type { PersistSettings, RefreshContext } from './CaptureOverlayApp';
import { useCaptureCancel } from './confirm/useCaptureCancel';
import { useOverlayCapture } from './confirm/useOverlayCapture';
import { OverlayEditor } from './editor-handover/OverlayEditor';
import { provisionalSelection } from './editor-handover/provisionalSelection';
import { useEditorHitRegions } from './editor-handover/useEditorHitRegions';
import { useEditorModule } from './editor-handover/useEditorModule';
import { useShiftSelection } from './elementDrag/useShiftSelection';
import { useDimensionUnit } from './geometry/useDimensionUnit';
import type { LaunchIntent } from './launchIntent';
import { OverlayLoupeView } from './loupe/OverlayLoupeView';
import { useOverlayLoupe } from './loupe/useOverlayLoupe';
import { FixedControls } from './overlay/FixedControls';
import { overlayLayout } from './overlay/overlayLayout';
import { OverlayError } from './overlay/OverlayError';
import type { Workflow } from './overlay/overlayRules';
import { SelectionBox } from './overlay/SelectionBox';
import { useFrozenFrame } from './overlay/useFrozenFrame';
import { useHintPlacement } from './overlay/useHintPlacement';
import { useHoveredElement } from './overlay/useHoveredElement';
import { useOverlayKeyBindings } from './overlay/useOverlayKeyBindings';
import { useOverlayMessages } from './overlay/useOverlayMessages';
import { useOverlaySelection } from './overlay/useOverlaySelection';
import { usePointerOptions } from './overlay/usePointerOptions';
import { useSelectionTargets } from './overlay/useSelectionTargets';
import { useSurfacePointer } from './overlay/useSurfacePointer';
import { useTrackerFollowing } from './overlay/useTrackerFollowing';
import { useWorkflowSwitch } from './overlay/useWorkflowSwitch';
import { OverlayRecordingPanel } from './recording/OverlayRecordingPanel';
import { OverlayRecordingViews } from './recording/OverlayRecordingViews';
import { useOverlayRecording } from './recording/useOverlayRecording';
import type { RecordingPreflightClient } from './recording/useRecordingPreflight';
import type { ScrollCaptureClient } from './scrollCaptureClient';
import { ScreenshotSettingsPanel } from './settings/ScreenshotSettingsPanel';
import { useScreenshotSettings } from './settings/useScreenshotSettings';
import { useSettingsPanels } from './settings/useSettingsPanels';
import { relativeRect } from './sizes/SelectionResizeTargets';
import type { CaptureContextPayload, DisplayInfo } from './types';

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
  /**
   * The window is a surface of the compositor's overlay layer over its output
   * (wlr-layer-shell desktops): the countdown before a recording is centred on
   * the selected region there.
   */
  layerSurface?: boolean;
  initialDisplayId: string | null;
  scrollCaptureClient: ScrollCaptureClient;
  outputClient: CaptureOutputClient;
  recordingClient: RecordingPreflightClient;
};

export function CaptureOverlay(props: CaptureOverlayProps): ReactElement {
  const { t } = useI18n();
  const { client, display, context, capabilities, settings, textCapture, launchIntent } = props;
  const frame = display.framePoints;

  // ---- the mode, the selection and the display's activation

  const [workflow, setWorkflow] = useState<Workflow>(props.initialWorkflow);
  const selected = useOverlaySelection({ ...props, workflow });
  const { repeat, initial, activation, store, drag, dispatch, elementSelectionAvailable: available } = selected;
  const { active } = activation;
  const { state } = store;
  const screenshotSettings = useScreenshotSettings(props.captureSessionId, settings);
  // A failed settings write, the unit's or the screenshot panel's: shown in the open panel, else as the page's error.
  const [saveError, setSaveError] = useState<string | null>(null);

  // ---- record mode's settings and start, and its camera preview

  const { flow: recordingFlow, cameraSession } = useOverlayRecording({
    sessionId: props.captureSessionId,
    settings,
    capabilities,
    persistSettings: props.persistSettings,
    client: props.recordingClient,
    workflow,
    selectionStatus: state.status,
    display,
    dispatch,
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

  // ---- confirming and cancelling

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
  const { confirmation, scroll, confirmSelection } = capture;
  const scrolling = scroll.scrolling;

  const { cancelCapture } = useCaptureCancel({
    client,
    status: state.status,
    dispatch,
    confirmation,
    scroll,
    resultRef: capture.resultRef,
    recording: recordingFlow,
  });

  // ---- the mode switch, the dimension unit and the settings panels

  const switchWorkflow = useWorkflowSwitch({
    workflow,
    setWorkflow,
    textCapture,
    recordingAvailable: capabilities.recording,
    dispatch,
    screenshotSettings,
    loupe,
  });
  const dimensionUnit = useDimensionUnit({
    settings,
    persistSettings: props.persistSettings,
    onSaveError: setSaveError,
  });
  const { unit, saving: unitSaving, change: changeUnit } = dimensionUnit;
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

  useOverlayKeyBindings({
    store,
    dispatch,
    workflow,
    textCapture,
    panelOpen,
    dragBusy: drag.busy,
    elementSelectionAvailable: available,
    shiftSelection,
    targetable,
    activation,
    loupe,
    recordingFlow,
    panels,
    startOnRelease: surface.startOnRelease,
    altHeld,
    cancelCapture,
    switchWorkflow,
    confirmSelection,
  });

  // ---- what is shown

  const selection = state.selection;
  const layout = overlayLayout({
    state,
    workflow,
    panelOpen,
    active,
    dragBusy: drag.busy,
    scrolling,
    captured: confirmation.result !== null,
    recordingPanelOpen: recordingFlow.panelOpen,
    recordingPhase: recordingFlow.recording.phase,
    opaqueWindow: props.opaqueWindow === true,
  });
  const { adjusting, showEditor, showActionBar } = layout;
  const messages = useOverlayMessages({
    workflow,
    textCapture,
    panelOpen,
    scrolling,
    recordingBarShown: layout.recordingBarShown,
    elementStatus: drag.status,
    shiftSelection,
    shiftSelectionFailed: shift.failed,
    elementSelectionAvailable: available,
    // Clients of a Wayland compositor are told of no other window.
    windowPicking: capabilities.session !== 'wayland',
    repeatIssue: repeat?.issue ?? null,
    errors: {
      selection: state.error,
      recording: recordingFlow.recordingError,
      save: saveError,
      scroll: scroll.error,
      frozen: frozenError,
    },
  });

  // The native side learns where the editor takes input; elsewhere clicks pass through the window.
  const editorLayerRef = useRef<HTMLDivElement | null>(null);
  // Where the fixed controls end, which the error box keeps below.
  const [controlsBottom, setControlsBottom] = useState<number | null>(null);
  const hitRegions = useEditorHitRegions(
    confirmation.editorReady && state.status === 'editing' && !textCapture && showEditor && !scrolling,
    editorLayerRef,
    (regions) => client.updateEditorHitRegions(regions),
  );

  return (
    <main className={layout.rootClass} data-view="capture" data-display-id={display.id}>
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
        <OverlayLoupeView loupe={loupe} display={display} />
      ) : null}
      {layout.controlsShown ? (
        <FixedControls
          top={hintPlacement.top}
          hint={layout.showHint ? messages.hint : null}
          placement={hintPlacement.placement}
          workflow={workflow}
          onBottomChange={setControlsBottom}
          actionBar={
            showActionBar
              ? {
                  selection,
                  display,
                  onRegionChange: (rectPoints) => dispatch({ type: 'setRegionRect', rectPoints }),
                  unit,
                  unitSaving,
                  onUnitChange: changeUnit,
                  collapsed: panelOpen,
                  textCapture,
                  scrollPending: scroll.pending,
                  captureWaiting: frozen && frozenFrame === null,
                  onCancel: cancelCapture,
                  onScroll: capture.startScrollingFromBar,
                  onCapture: confirmSelection,
                }
              : null
          }
        />
      ) : null}
      {/* Its words are the screenshot's ("Click to capture"); the record mode hint already says what a click does there. */}
      {workflow === 'screenshot' && !panelOpen && !selection && active && !showEditor ? (
        <div className="capture-overlay__bottom-hint">{t('capture.smartSelectionHint')}</div>
      ) : null}
      <OverlayRecordingViews
        flow={recordingFlow}
        cameraSession={cameraSession}
        client={props.recordingClient}
        display={display}
        selection={selection}
        previewShown={layout.selectionPreviewShown}
        barShown={layout.recordingBarShown}
        gesture={drag.busy}
        countdownOnSelection={props.layerSurface === true}
        onStart={confirmSelection}
        onOpenSettings={panels.openRecordingSettings}
        onCancel={cancelCapture}
      />
      {messages.errorText && (!showEditor || scrolling) ? (
        <OverlayError
          text={messages.errorText}
          frozenError={props.forceFrozenFrame ? frozenError : null}
          repeatError={messages.repeatError}
          capturing={capturing}
          selection={selection ? relativeRect(selection.rectPoints, frame) : null}
          page={frame}
          controlsBottom={layout.controlsShown ? controlsBottom : null}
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
          previewInSelection={layout.selectionPreviewShown}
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
        <OverlayEditor
          result={confirmation.result}
          layerRef={editorLayerRef}
          hitRegions={hitRegions}
          Editor={editorModule.Editor}
          textCapture={textCapture}
          client={client}
          outputClient={props.outputClient}
          capture={capture}
          displayFrame={frame}
          adjusting={adjusting}
          initialColor={loupe.annotationColor}
          provisionalSelection={provisionalSelection({ state, display, frozen, options, current: store.current, dispatch })}
          screenshotSettings={screenshotSettings.committed}
          // The live screen a scrolling capture reads is out of a Wayland client's reach.
          scrollingUnavailable={capabilities.session === 'wayland' ? t('capture.scrollUnavailableWayland') : null}
          unit={dimensionUnit}
          onCancel={cancelCapture}
        />
      ) : null}
    </main>
  );
}

/*
 * Takes one recording request through preparation, capture start and the control loop, and turns
 * the outcome into an exit status. Errors travel upward as returned values, and the outermost call
 * alone turns them into a diagnostic line and an event. One stage variable is shared by reference
 * with the session, so each step sets it before doing work that can fail and the report names the
 * last value set. Preparation has to succeed before the control input is read, because the reader
 * needs the wake descriptor of the stop delegate made there. How a failure is cleaned up depends
 * on whether capture had been attempted.
 */
#include "recording/recording_service.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "core/try.h"
#include "core/unique_fd.h"
#include "protocol/fd_io.h"
#include "recording/control_loop.h"
#include "recording/recording_control.h"
#include "recording/recording_errors.h"
#include "recording/recording_plan.h"
#include "recording/recording_session.h"
#include "recording/teardown.h"

namespace velmora::native::recording {

using protocol::NativeErrorCode;
using protocol::NativeServiceError;

// The detail text of an UnexpectedError is dropped here, so neither the diagnostic line nor the
// failed event carries it.
protocol::NativeServiceError reported_error(const protocol::NativeFailure& failure) {
  if (const auto* service = std::get_if<NativeServiceError>(&failure)) return *service;
  return recording_failed();
}

protocol::NativeServiceError start_up_error(protocol::RecordingRequestError error) {
  using E = protocol::RecordingRequestError;
  // Errors without a code of their own keep invalidRequest. The message still comes from the exact
  // error: windowChanged and windowNotFound share the code windowNotFound but are each passed to
  // message() as themselves.
  NativeErrorCode code = NativeErrorCode::invalidRequest;
  if (error == E::displayNotFound) code = NativeErrorCode::displayNotFound;
  if (error == E::windowNotFound || error == E::windowChanged) code = NativeErrorCode::windowNotFound;
  return NativeServiceError{code, std::string(message(error)), true};
}

void report_failure_stage(int fd, RecordingFailureStage stage, NativeErrorCode code) {
  std::string line = "velmora-native recording-failed stage=";
  line += word(stage);
  line += " nativeCode=";
  line += protocol::word(code);
  line += '\n';
  (void)protocol::write_all(fd, line);
}

int NativeRecordingService::run(const RecordingRequestDTO& request, int control_fd,
                                RecordingEventWriter& events) const {
  // This value is in force until prepare sets the next stage, so a refused shortcut permission is
  // reported under prepareRequest.
  RecordingFailureStage stage = RecordingFailureStage::prepareRequest;
  auto outcome = run_available(request, control_fd, events, stage);
  if (outcome) return 0;
  const NativeServiceError error = reported_error(outcome.error());
  // The diagnostic line goes first and does not depend on the event writer, so it is attempted
  // even when the events can no longer be written.
  report_failure_stage(diagnostics_fd_, stage, error.code);
  // A lost failed event changes nothing: the status still tells the failure.
  (void)events.write(event::Failed{request.session_id, protocol::NativeErrorPayload{error.code, error.message, error.recoverable}});
  return 1;
}

namespace {

using Stage = RecordingFailureStage;

protocol::NativeFailure failure(protocol::NativeServiceError error) { return protocol::NativeFailure{std::move(error)}; }

protocol::NativeFailure content_unavailable() {
  return failure(recording_error(NativeErrorCode::contentUnavailable, "Shareable screen content is temporarily unavailable."));
}

protocol::NativeFailure unexpected(std::string detail) { return protocol::NativeFailure{protocol::UnexpectedError{std::move(detail)}}; }

// The whole text must be one decimal number that fits 32 bits. "42" gives 42; "42x" stops before
// its end, "" and "-1" do not parse, and "4294967296" is out of range, so these four give nothing.
std::optional<std::uint32_t> window_number(std::string_view id) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (ec != std::errc{} || end != id.data() + id.size()) return std::nullopt;
  return value;
}

// The session folder as the request names it: a real directory, not a link,
// and none of the recording's final outputs in it yet.
protocol::NativeResult<std::shared_ptr<RecordingSegmentStore>> prepare_output(const RecordingRequestDTO& request) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a directory has the type symlink and is
  // refused below. Plain status would let it through.
  const auto status = std::filesystem::symlink_status(request.output_directory, ec);
  if (ec) return std::unexpected(unexpected("the session folder cannot be looked at: " + ec.message()));
  if (status.type() != std::filesystem::file_type::directory) return std::unexpected(failure(recording_failed()));
  auto store = RecordingSegmentStore::create(request.session_id, request.output_directory);
  if (!store) return std::unexpected(unexpected("the segment store cannot be opened"));
  // The store has to exist before this check because it supplies the output paths.
  for (const auto& output : {(*store)->final_output_path(), (*store)->screen_output_path(),
                             (*store)->camera_output_path(), (*store)->system_audio_output_path(),
                             (*store)->microphone_output_path()}) {
    // Links are not followed here either, so a dangling link at an output path counts as an
    // existing output.
    const auto found = std::filesystem::symlink_status(output, ec);
    // A missing file is the wanted case but may be reported through ec, so that one error is let
    // through and the existence test below decides.
    if (ec && ec != std::errc::no_such_file_or_directory)
      return std::unexpected(unexpected("an output cannot be looked at: " + ec.message()));
    if (std::filesystem::exists(found)) return std::unexpected(failure(recording_failed()));
  }
  return std::move(*store);
}

InteractionRecorderOptions interaction_options(const RecordingSession& session) {
  const RecordingSettingsDTO& settings = session.settings();
  const models::Rect& rect = session.plan.capture_rect;
  // The handler holds the badge weakly, so the recorder does not keep it alive. The badge must
  // already be in the session when this runs; one made later would not be seen by the handler.
  std::weak_ptr<SessionShortcutBadge> badge = session.badge;
  // Recording cursor events and having the cursor in the captured picture are separate matters.
  // With shows_cursor on and a light style, events are recorded but cursor_rendered_in_source is
  // false; with only cursor_follow on, the result is the same. An absent presentation counts as
  // the system style.
  return InteractionRecorderOptions{
      .output_directory = session.target.request.output_directory,
      .capture_rect = image::RectF{rect.x, rect.y, rect.width, rect.height},
      .records_cursor = settings.records_cursor_events(),
      .records_clicks = settings.records_click_events(),
      .records_shortcuts = settings.record_keyboard_shortcuts.value_or(false),
      .cursor_rendered_in_source =
          settings.shows_cursor &&
          (!settings.presentation || settings.presentation->cursor_style == RecordingCursorStyle::system),
      .shortcut_handler =
          [badge](const RecordingShortcutUpdate& update) {
            // Without a badge, or once it has been released, the update is dropped.
            if (auto shown = badge.lock()) shown->receive(update);
          },
      .left_out = nullptr,  // the screen stream fills it once it knows our windows
  };
}

// Steps 1 to 14: everything up to the first segment's writer. A failure here
// stops only what these steps started; nothing is finalized or deleted.
protocol::NativeResult<void> prepare(RecordingSession& session, const screenshot::ContentService& content,
                                const RecordingRequestDTO& request) {
  const RecordingSessionParts& parts = session.parts;
  const RecordingSettingsDTO& settings = request.settings;
  const bool shortcuts = settings.record_keyboard_shortcuts.value_or(false);
  // A missing permission check counts as a refusal. Asking first means a refusal comes before any
  // device is opened.
  if (shortcuts && !(parts.input_monitoring_allowed && parts.input_monitoring_allowed()))
    return std::unexpected(failure(recording_error(NativeErrorCode::permissionDenied,
                                                   "Input Monitoring permission is required for shortcut badges.")));

  session.stage = Stage::shareableContent;
  auto snapshot = VELMORA_TRY(content.load());

  session.stage = Stage::validateTarget;
  auto target = validated(request, snapshot.payload.displays, snapshot.payload.windows);
  if (!target) return std::unexpected(protocol::NativeFailure{start_up_error(target.error())});
  // This replaces the whole target, including the request copied in by run_available. The plan and
  // the filter below are built from the validated one.
  session.target = std::move(*target);
  // The check above used the payload's lists; the lookup tables of the same snapshot must know the
  // id as well, or the content is reported as unavailable.
  if (!snapshot.displays_by_id.contains(session.target.display.id)) return std::unexpected(content_unavailable());
  // The filter starts as a whole display and is replaced when the request has a window. The
  // overlay exclusion further down relies on this pairing.
  ScreenContentFilter filter = DisplayContentFilter{session.target.display.id, {}};
  if (session.target.window) {
    const auto number = window_number(session.target.window->id);
    if (!snapshot.windows_by_id.contains(session.target.window->id) || !number)
      return std::unexpected(content_unavailable());
    filter = WindowContentFilter{*number};
  }
  session.plan = RecordingConfigurationBuilder::plan(session.target);
  const StreamConfiguration configuration = RecordingConfigurationBuilder::stream_configuration(session.plan, settings);
  // The delegate must exist before the first failure_handler() call, since that handler copies the
  // pointer and calls through it without a null check.
  session.stop_delegate = VELMORA_TRY(RecordingStreamStopDelegate::create());
  session.health = parts.make_health_monitor();

  session.stage = Stage::microphoneStart;
  if (settings.microphone) {
    auto microphone = std::make_shared<MicrophoneCaptureSource>(parts.audio, settings.microphone_device_id,
                                                                session.failure_handler());
    VELMORA_TRY_VOID(microphone->start());
    // The session takes the microphone once it has started and before the wait, so that a wait
    // that fails leaves it where the release of session resources can reach it.
    session.microphone = std::move(microphone);
    VELMORA_TRY_VOID(session.microphone->wait_for_first_sample());
  }

  session.stage = Stage::cameraStart;
  if (settings.camera) {
    auto camera =
        std::make_shared<CameraOverlaySource>(parts.cameras, settings.camera_device_id, session.failure_handler());
    VELMORA_TRY_VOID(camera->start());
    // Handed over before the wait for the same reason as the microphone.
    session.camera = std::move(camera);
    VELMORA_TRY_VOID(session.camera->wait_for_first_frame());
    // The size is read after the first frame has arrived. Without one the start fails, since the
    // bubble and the segment writers are set up next.
    session.camera_pixel_size = session.camera->current_frame_size();
    if (!session.camera_pixel_size) return std::unexpected(failure(camera_unavailable()));

    session.stage = Stage::cameraOverlay;
    session.bubble = VELMORA_TRY(parts.make_camera_bubble(session.camera, request, session.plan, session.failure_handler()));
  }
  if (shortcuts) session.badge = VELMORA_TRY(parts.make_shortcut_badge(session.plan.capture_rect));

  session.stage = Stage::excludeRecordingOverlays;
  // This applies to display recordings only, as a window filter carries no process list. With no
  // window the filter is still a DisplayContentFilter, so the std::get below cannot throw.
  if (!session.target.window && (session.bubble || session.badge)) {
    const auto own = VELMORA_TRY(session.bubble ? session.bubble->capture_exclusion_application()
                                                : session.badge->capture_exclusion_application());
    auto& display = std::get<DisplayContentFilter>(filter);
    // Erasing before adding keeps the pid in the list once, even if it was already there.
    std::erase(display.excluded_pids, own.pid);
    display.excluded_pids.push_back(own.pid);
  }

  session.stage = Stage::prepareOutput;
  // The store is opened after the devices, so a microphone or camera that fails ends the start
  // before the output folder is looked at.
  session.store = VELMORA_TRY(prepare_output(request));

  session.stage = Stage::interactionRecorder;
  if (settings.records_interaction_events()) {
    session.interactions = VELMORA_TRY(parts.make_interaction_recorder(interaction_options(session)));
    // Observation begins before the stream exists; the recorder learns the start time of segment 0
    // later, in start_capture.
    VELMORA_TRY_VOID(session.interactions->start_observing());
  }

  // The filter is moved away here, so exclusions have to be added before this point. The stream is
  // made but not yet started.
  session.stream = VELMORA_TRY(parts.make_stream(std::move(filter), configuration, session.stop_delegate));

  session.stage = Stage::prepareWriter;
  // The camera and microphone pointers are null when their setting is off.
  session.make_writer = parts.segment_writers(session.plan, settings,
                                              SegmentInputs{
                                                  .camera = session.camera,
                                                  .camera_pixel_size = session.camera_pixel_size,
                                                  .microphone = session.microphone,
                                                  .health = session.health,
                                                  .failure_handler = session.failure_handler(),
                                              });
  session.active = VELMORA_TRY(make_segment(*session.store, segment_expectations(settings), session.make_writer));
  return {};
}

// How the stream's start ended: capture began, or a cancel came first.
enum class Start { begun, cancelled };

// Starts the stream while listening to the control input, since the start
// may wait on the person (the desktop's share dialog on Wayland): a cancel
// stops the stream still starting, and the start is cancelled whatever the
// stream answers. Any other line waits for the control loop, in its order.
protocol::NativeResult<Start> start_stream(RecordingSession& session, ControlLineReader& input) {
  // The reference stays valid because the session owns the stream and outlives this call.
  RecordingScreenStream& stream = *session.stream;
  // Shared with the completion, which may run after this returns.
  auto started_fd = std::make_shared<core::UniqueFd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!*started_fd) return std::unexpected(unexpected("no eventfd for the stream's start"));
  auto started = std::make_shared<std::promise<protocol::NativeResult<void>>>();
  auto result = started->get_future();
  stream.start([started, started_fd](protocol::NativeResult<void> outcome) {
    // The result is set before the wake is written, so a reader woken by the descriptor finds the
    // future ready.
    started->set_value(std::move(outcome));
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(started_fd->get(), &one, sizeof one);
  });

  std::vector<std::string> kept;
  bool cancelled = false;
  // The zero wait only polls; the blocking happens in next_or_woken, which returns for a control
  // line or for the wake.
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    auto line = input.next_or_woken(started_fd->get());
    // Started, or the input ended or failed: the control loop hears of it.
    if (!line || !*line) break;
    const auto command = RecordingControlCommand::decode_line(**line, session.session_id());
    if (command && command->command == RecordingControlAction::cancel) {
      cancelled = true;
      break;
    }
    // A line that does not decode is kept as well, so the control loop judges it as it would any
    // other.
    kept.push_back(std::move(**line));
  }
  // Lines go back last first. With A then B kept, B is returned and then A, so A is again the next
  // line read.
  for (auto line = kept.rbegin(); line != kept.rend(); ++line) input.unread(*line);

  if (!cancelled) {
    // If the loop ended because the input did, this still waits for the start to finish, and a
    // failed start is returned as the error.
    VELMORA_TRY_VOID(result.get());
    return Start::begun;
  }
  // A stream that began or failed meanwhile refuses the stop or stops at
  // once; either way the cancel is the ending.
  auto stopped = std::make_shared<std::promise<void>>();
  auto stop_done = stopped->get_future();
  // Both completions are awaited before returning, so the caller can take the session down with
  // neither still to come. The outcome of the start is discarded because the cancel has already
  // decided.
  stream.stop([stopped](protocol::NativeResult<void>) { stopped->set_value(); });
  (void)result.get();
  stop_done.wait();
  return Start::cancelled;
}

// Steps 15 to 17: capture begins, the first frame is written and announced.
protocol::NativeResult<Start> start_capture(RecordingSession& session, ControlLineReader& input) {
  session.stage = Stage::startCapture;
  const auto& writer = session.active->writer;
  // The writer is attached before the stream starts, so its outputs are in place when the first
  // frame arrives.
  VELMORA_TRY_VOID(writer->attach(*session.stream));
  if (VELMORA_TRY(start_stream(session, input)) == Start::cancelled) return Start::cancelled;
  VELMORA_TRY_VOID(writer->wait_until_started(session.parts.first_frame_timeout));
  // The epoch is read after the first frame has been waited for. The interaction recorder and the
  // camera bubble get this same instant for segment 0, which puts them on the writer's time base.
  const auto epoch = writer->epoch_host_time_nanoseconds();
  if (!epoch) return std::unexpected(failure(recording_failed()));
  session.session_epoch_ns = *epoch;
  if (session.interactions) session.interactions->start_segment(0, *epoch);
  if (session.bubble) session.bubble->start_segment(0, *epoch);
  // The recording phase is announced once a first frame is in, at 0 milliseconds. Unlike a lost
  // failed event, a failure to write this one ends the session.
  if (!session.events.write(event::StateChanged{session.session_id(), RecordingPhase::recording, 0}))
    return std::unexpected(unexpected("the stateChanged line cannot be written"));
  session.health->start(session.health_session());
  return Start::begun;
}

}  // namespace

protocol::NativeResult<void> NativeRecordingService::run_available(const RecordingRequestDTO& request, int control_fd,
                                                              RecordingEventWriter& events,
                                                              RecordingFailureStage& stage) const {
  RecordingSession session(parts_, events, stage);
  session.diagnostics_fd = diagnostics_fd_;
  // The session id is read from target.request, so the request is stored before validation fills
  // in the rest.
  session.target.request = request;
  if (auto prepared = prepare(session, content_, request); !prepared) {
    // Without the writer started nothing was recorded: only what the failed
    // step's predecessors opened is closed again.
    release_session_resources(session);
    return std::unexpected(std::move(prepared.error()));
  }
  // Nothing in prepare reads control_fd, so a cancel sent during it is first seen in start_stream.
  ControlLineReader input(control_fd, session.stop_delegate->wake_fd());
  auto started = start_capture(session, input);
  // From here the writer may be attached and the stream running, so a failure is unwound instead
  // of only releasing what was opened.
  if (!started) return std::unexpected(unwind_after_failure(session, std::move(started.error())));
  if (*started == Start::cancelled) {
    // Nothing was recorded: the cancel ends the start as it would end the recording.
    session.stage = Stage::cancel;
    // If the cancel succeeds, run returns 0, as for a completed recording.
    return cancel_session(session);
  }

  // This is the variable the session refers to, so the control loop starts with this stage in
  // force.
  stage = Stage::recordingControl;
  return run_control_loop(session, input);
}

}  // namespace velmora::native::recording

// Commands of the capture session and overlays, the capture tools and the end
// of a screenshot. Parameters are listed in the bodies' order: handles first,
// then the JSON keys in the order they are decoded.

#include <filesystem>

#include "bridge/answers.h"
#include "bridge/image_bytes.h"
#include "bridge/window_services.h"
#include "capture/coordinator/coordinator_commands.h"
#include "capture/display_tracker/tracker.h"
#include "capture/editor_pointer/update_command.h"
#include "capture/frozen_capture/target.h"
#include "capture/live_capture/commands.h"
#include "capture/live_capture/drag_elements.h"
#include "capture/overlay/capture_start.h"
#include "capture/overlay/capture_warm_tasks.h"
#include "capture/qr/commands.h"
#include "capture/scrolling/commands.h"
#include "capture/session/session_commands.h"
#include "capture/text/commands.h"
#include "commands/capture_arguments.h"
#include "commands/catalogs.h"
#include "core/run_on.h"
#include "core/try.h"
#include "lifecycle/restart.h"
#include "results/delivery/delivery_commands.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using Context = platform::types::CaptureContextPayload;
using Target = platform::types::CaptureRequest;

// The capture model's form of the page's selection record.
Target to_target(const CaptureRequest& request) {
  using platform::types::CaptureKind;
  // A value that is neither display nor window becomes region, so a kind added to the page's enum
  // would be captured as a region until it gets its own branch here. The using-declaration above
  // makes the bare name mean the platform's enum, which is why the page's enum has to be written
  // with its commands prefix.
  CaptureKind kind = request.kind.value == commands::CaptureKind::display  ? CaptureKind::display
                     : request.kind.value == commands::CaptureKind::window ? CaptureKind::window
                                                                           : CaptureKind::region;
  // Both ids and the rectangle are carried over whatever the kind is, and nothing is checked here.
  // A window request with x 10, y 20, width 300 and height 200 gives a Target of kind window with
  // the same ids and {10, 20, 300, 200}: the numbers are neither scaled nor rounded.
  const auto& r = request.rect_points;
  return Target{kind, request.display_id, request.window_id, {r.x, r.y, r.width, r.height}};
}

// A plain function, not a coroutine: it converts the request and returns the capture module's
// awaitable, so dispatch awaits that one directly. The parameter order has to match the command's
// row in kEntries. The capture session id and the operation id are both strings, so exchanging
// their two keys in the row would still compile and pass each id in the other's place.
asio::awaitable<CommandResult<Json>> capture_frozen_target(CallingWindow window, AppStatePtr state,
                                                           asio::any_io_executor blocking, S capture_session_id,
                                                           CaptureRequest request, S operation_id) {
  // The Target from to_target is a temporary that ends with this return statement, while the
  // awaitable does its work later. The callee therefore has to hold the target by value; a
  // reference kept across its first suspension would dangle.
  return capture::frozen_capture::capture_frozen_target(std::move(window), std::move(state), std::move(blocking),
                                                        std::move(capture_session_id), to_target(request),
                                                        std::move(operation_id));
}

// The live counterpart of the wrapper above, built the same way. It takes no capture session id,
// but needs the accessibility trust, which the row supplies through its Accessibility handle
// placed between Blocking and the request.
asio::awaitable<CommandResult<Json>> capture_target(CallingWindow window, AppStatePtr state,
                                                    asio::any_io_executor blocking,
                                                    std::shared_ptr<const AccessibilityTrust> trust,
                                                    CaptureRequest request, S operation_id) {
  return capture::live_capture::capture_target(std::move(window), std::move(state), std::move(blocking),
                                               std::move(trust), to_target(request), std::move(operation_id));
}

// Answers with an empty success or with an error. An app handle without window services gets the
// fixed internal error below, while a failure reported by the services themselves reaches the page
// unchanged.
CommandResult<Unit> show_coordinator(AppHandle app) {
  // The pointer is tested first because the next step calls through it.
  if (!app.windows())
    return std::unexpected(CommandError(PublicErrorCode::internal, "The capture controls could not be opened.", true));
  auto shown = app.windows()->show_coordinator();
  if (!shown) return std::unexpected(shown.error());
  return Unit{};
}

// The scrolling capture's window steps wait for the main thread (up to their
// time-out each): they run on the blocking pool, never holding the runtime's
// threads.
asio::awaitable<CommandResult<S>> begin_scrolling_capture(CallingWindow window, AppStatePtr state,
                                                          asio::any_io_executor blocking, CaptureRequest request,
                                                          S display_id, std::optional<S> source_session_id) {
  // Built before the await: g++ 12 destroys temporaries of an awaited full-expression twice.
  auto target = to_target(request);
  // The executor is passed without a move because run_on needs it again on the next line. The
  // window, the state and the ids are moved, so nothing after this call may read them.
  auto job = capture::scrolling::begin_scrolling_capture(std::move(window), std::move(state), blocking, std::move(target),
                                                     std::move(display_id), std::move(source_session_id));
  // The coroutine stays suspended here until the job has finished, and the job's result, the
  // session id or an error, becomes the command's answer as it is.
  co_return co_await core::async::run_on(blocking, std::move(job));
}

// Moves an existing scrolling session one step in the given direction. Like the begin command it
// sends its work to the blocking pool, since it too depends on window steps that can wait.
asio::awaitable<CommandResult<bool>> step_scrolling_capture(CallingWindow window, AppStatePtr state,
                                                            asio::any_io_executor blocking, S id,
                                                            ScrollDirection direction) {
  // The page's direction and the capture module's are separate enums with the same name, so the
  // value is translated here. Only up is tested: up gives up, and whatever else the page's enum
  // may hold scrolls down.
  auto job = capture::scrolling::step_scrolling_capture(
      std::move(window), std::move(state), std::move(id),
      direction.value == ScrollDirection::up ? capture::scrolling::ScrollDirection::up
                                             : capture::scrolling::ScrollDirection::down);
  // Here the executor can be moved, because the job was built without it and this is its last use.
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

// Runs to its end on the calling thread, which its row makes a blocking one. The image bytes are
// passed without a move: png belongs to this function and outlives the call, so the callee can
// read them in place. The row shares the scroll_capture lane with settling and cancelling, so
// these three are ordered by their lane and not by whichever thread is free first.
CommandResult<Unit> finish_scrolling_capture(CallingWindow window, AppStatePtr state, S id, PngByteArray png) {
  VELMORA_TRY_VOID(capture::scrolling::blocking::finish_scrolling_capture(std::move(window), std::move(state),
                                                                      std::move(id), png.bytes));
  // Reached only when the capture module reported no error; an error has already been returned by
  // the macro.
  return Unit{};
}

// Reports whether the page accepted one frame of a scrolling session. The first id names the
// scrolling session and the second the frame's own session. Both are strings, so their order has
// to agree here, in the call below and in the row's scrollSessionId and frameSessionId keys,
// because the compiler can't tell them apart.
CommandResult<Unit> settle_scrolling_frame(CallingWindow window, AppStatePtr state, S id, S frame, bool accepted) {
  VELMORA_TRY_VOID(capture::scrolling::blocking::settle_scrolling_frame(std::move(window), std::move(state),
                                                                    std::move(id), std::move(frame), accepted));
  return Unit{};
}

// Takes only the scrolling session's id. Because it waits in the same lane as settling and
// finishing, a cancel posted after one of them to that lane doesn't overtake it.
CommandResult<Unit> cancel_scrolling_capture(CallingWindow window, AppStatePtr state, S id) {
  VELMORA_TRY_VOID(
      capture::scrolling::blocking::cancel_scrolling_capture(std::move(window), std::move(state), std::move(id)));
  return Unit{};
}

// Each row ties a page-side name to a handler, and its handles and keys must follow the handler's
// parameters in type and order. An Opt key fills a std::optional parameter: sourceSessionId
// becomes source_session_id in begin_scrolling_capture. A lane counts only on Runs::blocking rows,
// since invoke_handler starts the others without asking for one. Saving, retrying the history
// entry, finishing and cancelling a session share the capture_session lane, while cancel_capture
// names none and so isn't ordered behind them. Row order is free, because dispatch sorts by name.
constexpr CommandEntry kEntries[] = {
    // Capture session and overlays.
    command<"begin_capture", Runs::async, &capture::overlay::begin_capture, State>(),
    command<"begin_text_capture", Runs::async, &capture::overlay::begin_text_capture, Window, State>(),
    command<"begin_recording", Runs::async, &capture::overlay::begin_recording, State>(),
    command<"capture_warm_ready", Runs::async, &capture::overlay::capture_warm_ready, Window, State>(),
    command<"capture_warm_bound", Runs::sync, &capture::overlay::capture_warm_bound, Window, State>(),
    command<"capture_overlay_ready", Runs::async, &capture::overlay::capture_overlay_ready, State, Arg<"captureSessionId", S>,
            Arg<"displayId", S>>(),
    // Asks the X server where the pointer is: off the main thread. Tokens order
    // the activations, so no lane does.
    command<"activate_capture_display", Runs::blocking, &capture::display_tracker::activate_capture_display, State,
            Arg<"displayId", S>, Arg<"activationToken", std::uint64_t>>(),
    command<"capture_context", Runs::async, &capture::live_capture::capture_context, State>(),
    command<"refresh_capture_context", Runs::async, &capture::live_capture::refresh_capture_context, State>(),
    command<"resolve_drag_elements", Runs::async, &capture::live_capture::resolve_drag_elements, Window, State,
            Accessibility, Arg<"request", DragRequest>>(),
    command<"capture_frozen_target", Runs::async, &capture_frozen_target, Window, State, Blocking,
            Arg<"captureSessionId", S>, Arg<"request", CaptureRequest>, Arg<"operationId", S>>(),
    command<"capture_target", Runs::async, &capture_target, Window, State, Blocking, Accessibility,
            Arg<"request", CaptureRequest>,
            Arg<"operationId", S>>(),
    command<"retain_capture_overlay", Runs::async, &capture::overlay::retain_capture_overlay, Window, State,
            Arg<"displayId", S>>(),
    command<"capture_editor_ready", Runs::async, &capture::overlay::capture_editor_ready, Window, State>(),
    command<"update_capture_editor_hit_regions", Runs::async, &capture::editor_pointer::update_capture_editor_hit_regions,
            Window, State, Arg<"input", EditorHitRegions>>(),
    command<"close_capture_overlays", Runs::sync, &capture::overlay::close_capture_overlays, Window, State>(),
    command<"show_coordinator", Runs::sync, &show_coordinator, App>(),

    // Capture tools.
    command<"begin_scrolling_capture", Runs::async, &begin_scrolling_capture, Window, State, Blocking,
            Arg<"request", CaptureRequest>, Arg<"displayId", S>, Opt<"sourceSessionId", S>>(),
    command<"capture_scrolling_frame", Runs::async, &capture::scrolling::capture_scrolling_frame, Window, State, Blocking,
            Arg<"scrollSessionId", S>>(),
    command<"settle_scrolling_frame", Runs::blocking, &settle_scrolling_frame, Window, State,
            Arg<"scrollSessionId", S>, Arg<"frameSessionId", S>, Arg<"accepted", bool>>(lanes::scroll_capture),
    command<"step_scrolling_capture", Runs::async, &step_scrolling_capture, Window, State, Blocking,
            Arg<"scrollSessionId", S>,
            Arg<"direction", ScrollDirection>>(),
    command<"finish_scrolling_capture", Runs::blocking, &finish_scrolling_capture, Window, State,
            Arg<"scrollSessionId", S>, Arg<"pngBytes", PngByteArray>>(lanes::scroll_capture),
    command<"cancel_scrolling_capture", Runs::blocking, &cancel_scrolling_capture, Window, State,
            Arg<"scrollSessionId", S>>(lanes::scroll_capture),
    command<"recognize_capture_text", Runs::async, &capture::text::recognize_capture_text, Window, State,
            Arg<"sessionId", S>, Opt<"language", S>>(),
    command<"capture_translation_pairs", Runs::blocking, &capture::text::capture_translation_pairs, Window>(),
    command<"copy_capture_text", Runs::async, &capture::text::copy_capture_text, Window, State, Arg<"sessionId", S>,
            Arg<"resultId", S>, Opt<"lineBreaks", TextLineBreaks>>(),
    command<"translate_capture_text", Runs::async, &capture::text::translate_capture_text, Window, State,
            Arg<"sessionId", S>, Arg<"resultId", S>, Arg<"requestId", S>, Arg<"sourceLanguage", S>,
            Arg<"targetLanguage", S>>(),
    command<"cancel_capture_translation", Runs::sync, &capture::text::cancel_capture_translation, Window, State,
            Arg<"sessionId", S>, Arg<"requestId", S>>(),
    command<"open_translation_settings", Runs::async, &capture::text::open_translation_settings, Window, State,
            Arg<"sessionId", S>>(),
    command<"recognize_capture_qr", Runs::async, &capture::qr::recognize_capture_qr, Window, State,
            Arg<"sessionId", S>>(),
    command<"copy_capture_qr", Runs::async, &capture::qr::copy_capture_qr, Window, State, Arg<"sessionId", S>,
            Arg<"resultId", S>>(),
    command<"open_capture_qr", Runs::async, &capture::qr::open_capture_qr, Window, State, Blocking, Arg<"sessionId", S>,
            Arg<"resultId", S>>(),

    // Capture results and output.
    command<"frozen_capture", Runs::sync, &capture::session::frozen_capture, Window, State, Arg<"captureSessionId", S>,
            Arg<"displayId", S>>(),
    command<"release_frozen_captures", Runs::blocking, &capture::session::release_frozen_captures, Window, State,
            Arg<"captureSessionId", S>>(),
    command<"cancel_capture", Runs::blocking, &capture::session::cancel_capture, State, Arg<"operationId", S>>(),
    command<"copy_pixel_color", Runs::async, &results::delivery::copy_pixel_color, State, Arg<"value", S>>(),
    command<"default_output_name", Runs::blocking, &capture::session::default_output_name_command, State,
            Arg<"format", S>>(),
    command<"copy_result", Runs::async, &results::delivery::copy_result, Window, State, Blocking, Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>,
            Opt<"project", ScreenshotProjectInput>>(),
    command<"save_result", Runs::blocking, &results::delivery::save_result, Window, State, Arg<"sessionId", S>,
            Arg<"bytes", ImageBytes>, Arg<"format", S>, Arg<"destination", Path>,
            Opt<"project", ScreenshotProjectInput>>(lanes::capture_session),
    command<"share_result", Runs::async, &results::delivery::share_result, Window, State, Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>>(),
    command<"complete_copied_session", Runs::async, &results::delivery::complete_copied_session, Window, State,
            Blocking, Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>, Opt<"project", ScreenshotProjectInput>>(),
    command<"retry_screenshot_history", Runs::blocking, &results::delivery::retry_screenshot_history, Window, State,
            Arg<"sessionId", S>>(lanes::capture_session),
    command<"finish_session", Runs::blocking, &capture::session::finish_session, Window, State, Arg<"sessionId", S>>(lanes::capture_session),
    command<"cancel_session", Runs::blocking, &capture::session::cancel_session, Window, State, Arg<"sessionId", S>>(lanes::capture_session),
    command<"take_coordinator_notice", Runs::sync, &capture::coordinator::take_coordinator_notice, State>(),
    command<"pending_workflow", Runs::sync, &lifecycle::pending_workflow, State>(),
    command<"request_permission_restart", Runs::sync, &lifecycle::request_permission_restart, State,
            Arg<"workflow", S>>(),
    command<"restart_app", Runs::sync, &lifecycle::restart_app, State>(),
};

}  // namespace

// The array has static storage, and it needs to: dispatch keeps pointers to the single entries in
// its sorted table for the rest of the run, so a list built on the stack or in a temporary would
// leave them dangling.
std::span<const CommandEntry> capture_commands() { return kEntries; }

}  // namespace velmora::commands

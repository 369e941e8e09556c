// Commands of the capture session and overlays, the capture tools and the end
// of a screenshot. Parameters are listed in the bodies' order: handles first,
// then the JSON keys in the order they are decoded.

#include <filesystem>

#include "commands/answers.h"
#include "commands/capture_arguments.h"
#include "commands/catalogs.h"
#include "commands/image_bytes.h"
#include "capture_results/coordinator_commands.h"
#include "capture_results/delivery_commands.h"
#include "lifecycle/restart.h"
#include "session/session_commands.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using Context = state::CaptureContextPayload;

constexpr CommandEntry kEntries[] = {
    // Capture session and overlays.
    command<"begin_capture", Runs::async, pending<Unit>, App>(),
    command<"begin_text_capture", Runs::async, pending<Unit>, App, Window>(),
    command<"begin_recording", Runs::async, pending<Unit>, App>(),
    command<"capture_warm_ready", Runs::async, pending<S>, App, Window>(),
    command<"capture_warm_bound", Runs::sync, pending<Unit>, App, Window>(),
    command<"capture_overlay_ready", Runs::async, pending<Unit>, App, Arg<"captureSessionId", S>, Arg<"displayId", S>>(),
    command<"activate_capture_display", Runs::sync, pending<Unit>, App, State, Arg<"displayId", S>,
            Arg<"activationToken", std::uint64_t>>(),
    command<"capture_context", Runs::async, pending<Context>, State>(),
    command<"refresh_capture_context", Runs::async, pending<Context>, State>(),
    command<"resolve_drag_elements", Runs::async, pending<Json>, Window, State, Arg<"request", DragRequest>>(),
    command<"capture_frozen_target", Runs::async, pending<Json>, Window, State, Arg<"captureSessionId", S>,
            Arg<"request", CaptureRequest>, Arg<"operationId", S>>(),
    command<"capture_target", Runs::async, pending<Json>, App, Window, State, Arg<"request", CaptureRequest>,
            Arg<"operationId", S>>(),
    command<"retain_capture_overlay", Runs::async, pending<Unit>, App, Arg<"displayId", S>>(),
    command<"capture_editor_ready", Runs::async, pending<Unit>, App, Window>(),
    command<"update_capture_editor_hit_regions", Runs::async, pending<Unit>, App, Window,
            Arg<"input", EditorHitRegions>>(),
    command<"close_capture_overlays", Runs::sync, pending<Unit>, App, Window>(),
    command<"show_coordinator", Runs::sync, pending<Unit>, App>(),

    // Capture tools.
    command<"begin_scrolling_capture", Runs::async, pending<S>, App, Window, State, Arg<"request", CaptureRequest>,
            Arg<"displayId", S>, Opt<"sourceSessionId", S>>(),
    command<"capture_scrolling_frame", Runs::async, pending<Json>, State, Arg<"scrollSessionId", S>>(),
    command<"settle_scrolling_frame", Runs::sync, pending<Unit>, State, Arg<"scrollSessionId", S>,
            Arg<"frameSessionId", S>, Arg<"accepted", bool>>(),
    command<"step_scrolling_capture", Runs::async, pending<bool>, App, State, Arg<"scrollSessionId", S>,
            Arg<"direction", ScrollDirection>>(),
    command<"finish_scrolling_capture", Runs::sync_offloaded, pending<Unit>, App, State, Arg<"scrollSessionId", S>,
            Arg<"pngBytes", PngByteArray>>(),
    command<"cancel_scrolling_capture", Runs::sync, pending<Unit>, App, State, Arg<"scrollSessionId", S>>(),
    command<"recognize_capture_text", Runs::async, pending<TextResult>, Window, State, Arg<"sessionId", S>>(),
    command<"copy_capture_text", Runs::async, pending<Unit>, App, Window, Arg<"sessionId", S>, Arg<"resultId", S>,
            Opt<"lineBreaks", TextLineBreaks>>(),
    command<"translate_capture_text", Runs::async, pending<TranslationAnswer>, Window, State, Arg<"sessionId", S>,
            Arg<"resultId", S>, Arg<"requestId", S>, Arg<"sourceLanguage", S>, Arg<"targetLanguage", S>>(),
    command<"cancel_capture_translation", Runs::sync, pending<Unit>, Window, State, Arg<"sessionId", S>,
            Arg<"requestId", S>>(),
    command<"open_translation_settings", Runs::async, pending<Unit>, App, Window, State, Arg<"sessionId", S>>(),
    command<"recognize_capture_qr", Runs::async, pending<Json>, Window, State, Arg<"sessionId", S>>(),
    command<"copy_capture_qr", Runs::async, pending<Unit>, App, Window, Arg<"sessionId", S>, Arg<"resultId", S>>(),
    command<"open_capture_qr", Runs::async, pending<Unit>, App, Window, State, Arg<"sessionId", S>,
            Arg<"resultId", S>>(),

    // Capture results and output.
    command<"frozen_capture", Runs::sync, &session::frozen_capture, Window, State, Arg<"captureSessionId", S>,
            Arg<"displayId", S>>(),
    command<"release_frozen_captures", Runs::sync_offloaded, &session::release_frozen_captures, Window, State,
            Arg<"captureSessionId", S>>(),
    command<"cancel_capture", Runs::sync_offloaded, &session::cancel_capture, State, Arg<"operationId", S>>(),
    command<"copy_pixel_color", Runs::async, &capture_results::copy_pixel_color, State, Arg<"value", S>>(),
    command<"default_output_name", Runs::sync_offloaded, &session::default_output_name_command, State,
            Arg<"format", S>>(),
    command<"copy_result", Runs::async, &capture_results::copy_result, Window, State, Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>,
            Opt<"project", ScreenshotProjectInput>>(),
    command<"save_result", Runs::sync_offloaded, &capture_results::save_result, Window, State, Arg<"sessionId", S>,
            Arg<"bytes", ImageBytes>, Arg<"format", S>, Arg<"destination", Path>,
            Opt<"project", ScreenshotProjectInput>>(),
    command<"share_result", Runs::async, &capture_results::share_result, Window, State, Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>>(),
    command<"complete_copied_session", Runs::async, &capture_results::complete_copied_session, Window, State,
            Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>, Opt<"project", ScreenshotProjectInput>>(),
    command<"retry_screenshot_history", Runs::sync_offloaded, &capture_results::retry_screenshot_history, Window, State,
            Arg<"sessionId", S>>(),
    command<"finish_session", Runs::sync_offloaded, &session::finish_session, Window, State, Arg<"sessionId", S>>(),
    command<"cancel_session", Runs::sync_offloaded, &session::cancel_session, Window, State, Arg<"sessionId", S>>(),
    command<"take_coordinator_notice", Runs::sync, &capture_results::take_coordinator_notice, State>(),
    command<"pending_workflow", Runs::sync, &lifecycle::pending_workflow, State>(),
    command<"request_permission_restart", Runs::sync, &lifecycle::request_permission_restart, State,
            Arg<"workflow", S>>(),
    command<"restart_app", Runs::sync, &lifecycle::restart_app, State>(),
};

}  // namespace

std::span<const CommandEntry> capture_commands() { return kEntries; }

}  // namespace velmora::commands

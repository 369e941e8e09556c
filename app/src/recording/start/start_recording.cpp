#include "recording/start/start_recording.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <source_location>
#include <string_view>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "bridge/resource_sample.h"
#include "capture/overlay/capture_labels.h"
#include "capture/overlay/capture_overlays.h"
#include "capture/session/capture_checks.h"
#include "core/log.h"
#include "platform/session_capabilities.h"
#include "recording/recording_state.h"
#include "recording/types/settings.h"
#include "recording/windows/installed_windows.h"
#include "recording/windows/start_dependencies.h"
#include "settings/permissions/permission_sources.h"
#include "shell/main_thread_answer.h"

namespace velmora::recording::start {
namespace {

using velmora::bridge::PublicErrorCode;
using windows::BorderError;
using windows::RecordingWindows;
namespace deps = windows::start_dependencies;
using Reply = std::expected<core::json::Json, CommandError>;

constexpr std::chrono::milliseconds kHandoffLimit{2000};

CommandError capture_unavailable(const char* text) { return CommandError(PublicErrorCode::capture_unavailable, text, true); }

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool listed(const std::vector<types::RecordingInputDevice>& devices, const std::string& id) {
  return std::any_of(devices.begin(), devices.end(), [&](const auto& device) { return device.id == id; });
}

// A step that builds, realizes or shows a window. The steps of one window are
// posted one by one, each to a main-loop turn of its own, and the application
// may begin to close between two of them: a step that runs after that does
// nothing and answers `closed`. It owns all it uses. The clean-up steps run
// whenever they come.
template <class T>
asio::awaitable<std::optional<T>> window_step(const std::shared_ptr<velmora::recording::RecordingState>& state,
                                              std::function<T()> work, T closed,
                                              std::source_location from = std::source_location::current()) {
  auto closing = state->capture_services ? state->capture_services->closing : nullptr;
  std::function<T()> guarded = [closing, work = std::move(work), closed = std::move(closed)] {
    if (closing && closing->cancelled()) return closed;
    return work();
  };
  return shell::answer_on_main<T>(state->desktop(), std::move(guarded), from);
}

void close_border(const std::shared_ptr<velmora::recording::RecordingState>& state,
                  const std::shared_ptr<RecordingWindows>& windows) {
  auto desktop = state->desktop();
  if (!desktop || !desktop->run_on_main([windows] { windows->close_recording_border(); }))
    core::log::line("recording-border-close-unscheduled");
}

// Coroutines rather than lambdas with captures: g++ 12 destroys the captures of
// a lambda made inside a coroutine twice.
asio::awaitable<std::pair<bool, bool>> media_permissions(std::shared_ptr<settings::permissions::PermissionSources> sources,
                                                         bool microphone, bool camera) {
  using platform::types::PermissionStatus;
  co_return std::pair{!microphone || sources->microphone() == PermissionStatus::granted,
                      !camera || sources->camera() == PermissionStatus::granted};
}

asio::awaitable<std::expected<types::RecordingSnapshot, RecordingProviderError>> start_session(
    std::shared_ptr<linux::LinuxRecordingProvider> provider, platform::types::CaptureRequest request,
    types::RecordingSettings settings) {
  co_return provider->start_session(request, settings);
}

// The overlays a Wayland start took off the screen: every one of the capture
// session's, the recorded output's among them.
struct Withdrawn {
  std::string capture_session;
  std::vector<std::string> labels;
  std::string recorded;
};

// The compositor streams what the recorded output shows, our own surfaces
// too, and no client can keep one out: the overlays are taken off the screen
// before the recorder asks for its stream, so the stream's first frame is
// drawn without them. All of them: one left on another output would take the
// keyboard, and with it the active display, from the selection.
asio::awaitable<std::optional<Withdrawn>> withdraw_overlays(std::shared_ptr<velmora::recording::RecordingState> state,
                                                            std::string display_id) {
  auto services = state->capture_services;
  auto session = state->capture_session.id();
  if (!services || !services->windows || !session) co_return std::nullopt;
  auto label = capture::overlay::overlay_label(*session, display_id);
  auto overlays = capture::overlay::existing_capture_windows(*state, *services->windows);
  if (!label || std::find(overlays.begin(), overlays.end(), *label) == overlays.end()) co_return std::nullopt;
  if (auto done = co_await services->windows->withdraw(overlays); !done)
    core::log::line("recording-overlays-withdraw-failed");
  co_return Withdrawn{*session, std::move(overlays), *label};
}

// A start that failed leaves the person where they were: every overlay back,
// the selection on the recorded output's, where the page says why, with the
// keyboard there, to start again or leave with Escape. The pages keep their
// display inactive under a pointer that rests where the overlay came back
// over it, so none takes the active display from the selection.
asio::awaitable<void> restore_overlays(std::shared_ptr<velmora::recording::RecordingState> state,
                                       std::optional<Withdrawn> withdrawn) {
  auto services = state->capture_services;
  if (!withdrawn || !services || !services->windows) co_return;
  // A capture started since has overlays of its own.
  if (state->capture_session.id() != withdrawn->capture_session) co_return;
  auto& windows = *services->windows;
  std::vector<std::string> order;
  for (const auto& label : withdrawn->labels)
    if (label != withdrawn->recorded) order.push_back(label);
  order.push_back(withdrawn->recorded);
  for (const auto& label : order)
    if (auto shown = co_await windows.show_selection(label); !shown)
      core::log::line("recording-overlay-show-failed", {{"label", label}});
  (void)co_await windows.focus_selection_and_wait(withdrawn->recorded);
}

// The recorder's start may still fail after the command has answered (the
// desktop shared another screen, no first frame came, the person refused the
// share dialog): the overlays come back once the recording has left its
// start without recording, or close when the person cancelled it. Polled, as
// the recorder's events reach the web views and not this task; the start's
// own limit ends it well before this one, and the exit at once.
asio::awaitable<void> settle_withdrawn(std::weak_ptr<velmora::recording::RecordingState> weak,
                                       std::optional<Withdrawn> withdrawn, std::string session_id) {
  constexpr std::chrono::milliseconds kPoll{50};
  constexpr std::chrono::seconds kLimit{150};
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (auto waited = std::chrono::milliseconds{0}; waited < kLimit; waited += kPoll) {
    timer.expires_after(kPoll);
    auto [aborted] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (aborted) co_return;
    auto state = weak.lock();
    if (!state || !state->capture_services || state->capture_services->closing->cancelled()) co_return;
    auto provider = state->recording_provider.installed();
    auto status = provider ? provider->status() : std::optional<types::RecordingSnapshot>{};
    switch (withdrawn_overlays_after(status ? *status : std::nullopt, session_id)) {
      case WithdrawnOverlays::wait: continue;
      case WithdrawnOverlays::stay_off: co_return;
      case WithdrawnOverlays::restore: co_await restore_overlays(state, std::move(withdrawn)); co_return;
      case WithdrawnOverlays::close:
        if (state->capture_session.id() == withdrawn->capture_session) {
          core::log::line("recording-overlays-closed-after-cancel");
          (void)capture::overlay::destroy_capture_windows(*state);
        }
        co_return;
    }
  }
}

}  // namespace

WithdrawnOverlays withdrawn_overlays_after(const std::optional<types::RecordingSnapshot>& status,
                                           std::string_view session_id) {
  using types::RecordingPhase;
  if (!status || status->session_id != session_id) return WithdrawnOverlays::restore;
  switch (status->phase) {
    case RecordingPhase::starting:
    case RecordingPhase::cancelling: return WithdrawnOverlays::wait;
    case RecordingPhase::failed: return WithdrawnOverlays::restore;
    // Only the recorder's cancelled event leaves a recording idle.
    case RecordingPhase::idle: return WithdrawnOverlays::close;
    default: return WithdrawnOverlays::stay_off;
  }
}

bool start_target_valid(const platform::types::CaptureRequest& request, bool settings_valid) {
  using platform::types::CaptureKind;
  const auto& r = request.rect_points;
  if (!settings_valid || blank(request.display_id)) return false;
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !(r.width > 0)) return false;
  if (!std::isfinite(r.height) || !(r.height > 0)) return false;
  if (request.kind == CaptureKind::window) return request.window_id && !blank(*request.window_id);
  return !request.window_id.has_value();
}

// The ring around the recorded region, above every other window, kept out
// of the recording.
asio::awaitable<std::expected<void, CommandError>> show_border(const std::shared_ptr<velmora::recording::RecordingState>& state,
                                                               const std::shared_ptr<RecordingWindows>& windows,
                                                               const platform::types::CaptureContextPayload& context,
                                                               const platform::types::CaptureRequest& request) {
  const auto& r = request.rect_points;
  const windows::LogicalRect rect{r.x, r.y, r.width, r.height};
  // Each closure is made in a statement of its own: g++ 12 destroys the
  // captures of a temporary lambda inside a co_await expression twice.
  using BorderStep = std::expected<void, BorderError>;
  const BorderStep not_built = std::unexpected(BorderError::not_built);
  std::function<BorderStep()> open = [windows, rect] { return windows->open_recording_border(rect); };
  auto built = co_await window_step(state, std::move(open), not_built);
  if (!built || !*built) {
    close_border(state, windows);
    co_return std::unexpected(capture_unavailable("The recording border could not be opened."));
  }
  std::function<BorderStep()> realize = [windows] { return windows->realize_recording_border(); };
  auto realized = co_await window_step(state, std::move(realize), not_built);
  if (!realized || !*realized) {
    close_border(state, windows);
    co_return std::unexpected(capture_unavailable("The recording border could not be opened."));
  }

  auto services = state->capture_services;
  if (!services || !services->windows) {
    close_border(state, windows);
    co_return std::unexpected(capture_unavailable("A capture overlay could not join the active desktop space."));
  }
  auto configured = co_await capture::overlay::configure_native_overlay(
      *services->windows, windows::kBorderLabel, std::nullopt,
      capture::overlay::highest_window_layer(context, request.display_id), capture::overlay::SharingType::none);
  if (!configured) {
    close_border(state, windows);
    co_return std::unexpected(configured.error());
  }
  std::function<BorderStep()> show = [windows] { return windows->show_recording_border(); };
  const BorderStep not_shown = std::unexpected(BorderError::not_shown);
  auto shown = co_await window_step(state, std::move(show), not_shown);
  if (!shown || !*shown) {
    close_border(state, windows);
    co_return std::unexpected(capture_unavailable("The recording border could not be shown."));
  }
  co_return std::expected<void, CommandError>{};
}

namespace {

// The control bar, built, realized and shown in main-loop turns of their own.
// A bar this start built and could not show goes again.
asio::awaitable<windows::WindowResult<>> open_control_bar(std::shared_ptr<velmora::recording::RecordingState> state,
                                                          std::shared_ptr<RecordingWindows> windows,
                                                          std::optional<windows::LogicalRect> kept_clear) {
  using windows::ControlBuild;
  using windows::WindowResult;
  const WindowResult<> fail = std::unexpected(windows::RecordingWindowError::controls);
  const WindowResult<ControlBuild> not_built = std::unexpected(windows::RecordingWindowError::controls);
  std::function<WindowResult<ControlBuild>()> build = [windows, kept_clear] {
    return windows->build_recording_control(kept_clear);
  };
  auto built = co_await window_step(state, std::move(build), not_built);
  if (!built) co_return fail;
  if (!*built) co_return std::unexpected(built->error());
  const ControlBuild form = **built;
  std::function<WindowResult<>()> realize = [windows, form] { return windows->realize_recording_control(form); };
  auto realized = co_await window_step(state, std::move(realize), fail);
  WindowResult<> shown = fail;
  if (realized && *realized) {
    std::function<WindowResult<>()> show = [windows] { return windows->show_recording_control(); };
    auto answer = co_await window_step(state, std::move(show), fail);
    if (answer) shown = *answer;
  } else if (realized) {
    shown = *realized;
  }
  if (!shown && form == ControlBuild::built) {
    auto desktop = state->desktop();
    if (!desktop || !desktop->run_on_main([windows] { windows->discard_recording_control(); }))
      core::log::line("recording-control-discard-unscheduled");
  }
  co_return shown;
}

}  // namespace

asio::awaitable<Reply> start_recording(std::shared_ptr<velmora::recording::RecordingState> state,
                                       asio::any_io_executor blocking, platform::types::CaptureRequest request,
                                       core::json::Json settings_json) {
  auto context = state->active_context();
  if (!context) co_return std::unexpected(context.error());
  if (auto checked = velmora::capture::session::validate_capture_request(request, *context); !checked)
    co_return std::unexpected(checked.error());

  // A start while another recording runs is refused before it closes that
  // recording's border or asks the web views for their camera and microphone.
  if (auto provider = state->recording_provider.installed()) {
    if (auto free = provider->actor().start_allowed(); !free)
      co_return std::unexpected(map_recording_error(free.error()));
  }

  // The bridge checked only that the settings are an object; one that cannot
  // be read at all has no devices to check and is refused before anything
  // changes.
  auto settings = types::read_settings(settings_json, "settings");
  if (!settings) co_return std::unexpected(map_recording_error(RecordingProviderError::invalid_request));

  auto devices = co_await deps::input_devices(state);
  if (!devices) co_return std::unexpected(map_recording_error(devices.error()));
  if ((settings->microphone && settings->microphone_device_id &&
       !listed(devices->microphones, *settings->microphone_device_id)) ||
      (settings->camera && settings->camera_device_id && !listed(devices->cameras, *settings->camera_device_id)))
    co_return std::unexpected(map_recording_error(RecordingProviderError::invalid_request));

  if (settings->record_keyboard_shortcuts) {
    auto granted = co_await deps::input_monitoring_granted(state);
    if (!granted) co_return std::unexpected(map_recording_error(granted.error()));
    if (!*granted)
      co_return std::unexpected(CommandError(PublicErrorCode::permission_denied,
                                             "Input Monitoring permission is required for shortcut badges.", true));
  }
  if (settings->microphone || settings->camera) {
    auto sources = state->permission_sources.get().value_or(nullptr);
    if (!sources) sources = settings::permissions::make_linux_permission_sources();
    // A device scan may block briefly: it runs on the blocking pool.
    auto statuses = co_await asio::co_spawn(
        blocking, media_permissions(sources, settings->microphone, settings->camera), asio::use_awaitable);
    if (!statuses.first)
      co_return std::unexpected(CommandError(PublicErrorCode::microphone_denied,
                                             "Microphone access is required when microphone recording is enabled.",
                                             true));
    if (!statuses.second)
      co_return std::unexpected(CommandError(PublicErrorCode::camera_denied,
                                             "Camera access is required when camera picture-in-picture is enabled.",
                                             true));
  }

  // Held until this coroutine ends, whichever way it ends.
  auto gate = co_await deps::stop_previews(state, kHandoffLimit);
  if (!gate) co_return std::unexpected(gate.error());

  const auto& r = request.rect_points;
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !(r.width > 0) ||
      !std::isfinite(r.height) || !(r.height > 0))
    co_return std::unexpected(capture_unavailable("The selected recording border could not be displayed."));

  auto windows = recording::windows::recording_windows_of(*state);
  if (!windows) co_return std::unexpected(capture_unavailable("The recording border could not be opened."));
  // A Wayland client cannot place a window over another's region: the
  // desktop shows its own sign that the screen is being shared instead.
  const bool wayland = platform::running_session().kind == core::SessionKind::wayland;
  if (!wayland) {
    if (auto bordered = co_await show_border(state, windows, *context, request); !bordered)
      co_return std::unexpected(bordered.error());
  }
  // A start that outlived the exit's beginning starts no recording.
  if (state->capture_services && state->capture_services->closing->cancelled()) {
    close_border(state, windows);
    co_return std::unexpected(capture_unavailable("The application is closing."));
  }
  // On X11 the recorder keeps our windows out of its frames itself.
  std::optional<Withdrawn> withdrawn;
  if (wayland) withdrawn = co_await withdraw_overlays(state, request.display_id);
  const auto started = std::chrono::steady_clock::now();

  std::expected<types::RecordingSnapshot, RecordingProviderError> snapshot =
      std::unexpected(RecordingProviderError::invalid_request);
  if (start_target_valid(request, settings->validate())) {
    auto provider = state->recording_provider.installed();
    if (!provider) {
      snapshot = std::unexpected(RecordingProviderError::helper_unavailable);
    } else {
      // The session folder is written here: the blocking pool's work.
      snapshot = co_await asio::co_spawn(blocking, start_session(provider, request, *settings), asio::use_awaitable);
    }
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  state->metrics.push(bridge::MetricEvent{static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0)),
                                         std::nullopt, std::nullopt, std::nullopt,
                                         bridge::MetricOperation::recording_start});
  if (!snapshot) {
    close_border(state, windows);
    co_await restore_overlays(state, std::move(withdrawn));
    co_return std::unexpected(map_recording_error(snapshot.error()));
  }

  // The compositor's stream shows every window on the recorded output, ours
  // too, and nothing lets a client repaint them: the bar keeps out of the
  // recorded area instead, where the desktop lets it be placed.
  std::optional<windows::LogicalRect> kept_clear;
  if (platform::running_session().kind == core::SessionKind::wayland &&
      request.kind != platform::types::CaptureKind::window)
    kept_clear = windows::LogicalRect{r.x, r.y, r.width, r.height};
  auto bar = co_await open_control_bar(state, windows, kept_clear);
  if (bar) {
    if (withdrawn)
      asio::co_spawn(co_await asio::this_coro::executor,
                     settle_withdrawn(state, std::move(withdrawn), snapshot->session_id),
                     asio::detached);
    asio::post(blocking, [state] {
      (void)bridge::blocking::record_current_process_resource(state->metrics,
                                                               bridge::MetricOperation::recording_resource_sample);
    });
    co_return types::to_json(*snapshot);
  }
  const CommandError bar_error = windows::to_command_error(bar.error());
  if (!deps::send_cancel(state, snapshot->session_id)) {
    co_return std::unexpected(CommandError(PublicErrorCode::recording_failed,
                                           "The recording controls could not be opened and the recording could not "
                                           "be cancelled. Use the menu bar to stop or cancel it.",
                                           true));
  }
  close_border(state, windows);
  co_await restore_overlays(state, std::move(withdrawn));
  co_return std::unexpected(bar_error);
}

}  // namespace velmora::recording::start

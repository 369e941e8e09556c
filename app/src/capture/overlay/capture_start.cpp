#include "capture/overlay/capture_start.h"

#include "platform/portal_grant.h"
#include "platform/session_capabilities.h"

#include <algorithm>
#include <cmath>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/capture_result.h"
#include "capture/capture_state.h"
#include "capture/display_tracker/tracker.h"
#include "capture/display_tracker/window_lookup.h"
#include "capture/session/session_error.h"
#include "core/async.h"
#include "core/base64.h"
#include "core/json.h"
#include "core/log.h"
#include "core/uuid.h"

namespace velmora::capture::overlay {
namespace {

using capture::capture_preparation::PreparedBatch;
using capture::capture_preparation::PreparedPayload;
using Claim = capture::capture_session::PresentationClaim;
using Clock = capture::capture_session::Clock;

constexpr std::string_view kCoordinator = "coordinator";

// Clears the capture-starting flag however the start ends, the task being
// dropped included.
class StartingFlag {
 public:
  explicit StartingFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~StartingFlag() { flag_.store(false); }
  StartingFlag(const StartingFlag&) = delete;
  StartingFlag& operator=(const StartingFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

std::uint64_t whole_ms(double ms) {
  if (!(ms > 0)) return 0;
  return static_cast<std::uint64_t>(std::llround(std::min(ms, 1e15)));
}

std::uint64_t elapsed_ms(Clock::time_point since) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void push_metric(capture::CaptureState& state, bridge::MetricOperation operation, std::uint64_t ms) {
  state.metrics.push(bridge::MetricEvent{ms, std::nullopt, std::nullopt, std::nullopt, operation});
}

// In a Wayland session the frozen frames come through the desktop's
// Screenshot portal: their answer is its grant, which the screen permission
// row then shows.
void note_portal_answer(const std::expected<PreparedPayload, CaptureProviderError>& payload) {
  if (platform::running_session().screen_capture) return;
  if (payload) {
    platform::note_portal_screenshot(platform::types::PermissionStatus::granted);
    return;
  }
  const CaptureProviderError& error = payload.error();
  if (error.native_error && error.native_error->code == platform::types::NativeErrorCode::permission_denied)
    platform::note_portal_screenshot(platform::types::PermissionStatus::denied);
}

template <class F>
auto call(F work) -> asio::awaitable<decltype(work())> {
  co_return work();
}

// Runs blocking `work` on `executor`. A named coroutine rather than a lambda
// with an init-capture: g++ 12 destroys such captures twice inside coroutines.
template <class F>
auto on_pool(asio::any_io_executor executor, F work) -> asio::awaitable<decltype(work())> {
  co_return co_await asio::co_spawn(executor, call(std::move(work)), asio::use_awaitable);
}

bool contains(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// "velmora://localhost/index.html?view=capture&prewarm=1" with the route
// "index.html?..." gives "velmora://localhost/index.html?...".
std::optional<std::string> resolve_route(std::string_view current, std::string_view route) {
  auto end = current.find_first_of("?#");
  std::string_view path = current.substr(0, end);
  auto slash = path.rfind('/');
  auto scheme = path.find("://");
  if (slash == std::string_view::npos || scheme == std::string_view::npos || slash < scheme + 3) return std::nullopt;
  return std::string(path.substr(0, slash + 1)) + std::string(route);
}

asio::awaitable<CaptureResult<PreparedBatch>> prepare(capture::CaptureState& state, CaptureServices& services) {
  auto paths = state.sessions.create_image(capture::session::OutputFormat::png);
  if (!paths) co_return std::unexpected(capture::session::to_command_error(paths.error()));
  auto fail = [&](const platform::desktop::CaptureProviderError& error) {
    (void)state.sessions.cleanup(paths->id);
    return std::unexpected(capture::capture_result::from_provider_error(error));
  };

  core::json::Json request = core::json::Json::object();
  request["directory"] = paths->directory.string();
  request["schemaVersion"] = 1;
  request["sessionId"] = paths->id;
  // A folder name that is not UTF-8 cannot travel as JSON text.
  auto text = core::json::write(request);
  if (!text) co_return fail(platform::desktop::CaptureProviderError::Kind::invalid_request);

  // Temporaries with destructors stay out of co_await expressions: g++ 12
  // destroys them twice.
  std::string encoded = core::base64::encode(*text);
  std::string owner = paths->id;
  std::expected<PreparedPayload, CaptureProviderError> payload =
      co_await services.helper->prepare_capture(std::move(encoded), std::move(owner));
  note_portal_answer(payload);
  if (!payload) co_return fail(payload.error());
  std::filesystem::path folder = paths->directory;
  const PreparedPayload& reply = *payload;
  auto check = [&reply, &folder] { return capture::capture_preparation::blocking::validate_files(reply, folder); };
  std::expected<void, CaptureProviderError> files = co_await on_pool(services.blocking, check);
  if (!files) co_return fail(files.error());
  push_metric(state, bridge::MetricOperation::capture_context_discovery, whole_ms(payload->discovery_ms));
  push_metric(state, bridge::MetricOperation::frozen_capture_preparation, whole_ms(payload->capture_ms));
  co_return PreparedBatch(state.sessions, state.frozen_captures, std::move(*paths), std::move(*payload), nullptr);
}

// The clean-up of a start that fails once windows exist: every window it built
// is asked to close, the live session is cleared and its frozen frames go.
void clean_up_windows(capture::CaptureState& state, CaptureServices& services, const std::vector<std::string>& built,
                      const std::string& session_id) {
  for (const auto& label : built) (void)services.windows->close(label);
  state.capture_session.clear();
  state.frozen_captures.cleanup_group(session_id, state.sessions);
}

// A page that never reports ready would leave hidden overlays behind, and every
// later start would bring those forward to no effect: once the limit passes
// with the session still unpresented, its windows go as after a failed
// presentation. The exit ends the wait: the windows go with the application,
// and a wait left on the task pool would hold the exit past its grace.
asio::awaitable<void> readiness_limit(CaptureStatePtr state, std::string session_id, CaptureWorkflow workflow,
                                      StartCaller caller) {
  using namespace asio::experimental::awaitable_operators;
  const std::shared_ptr<core::async::CancellationSource> closing = state->capture_services->closing;
  // Named before the co_await: g++ 12 mishandles temporaries of an awaited full-expression.
  auto limit = core::async::sleep_until(core::async::deadline_after(state->capture_services->timings.readiness_limit));
  auto closed = closing->wait();
  auto waited = co_await (std::move(limit) || std::move(closed));
  if (waited.index() != 0 || closing->cancelled()) co_return;
  auto live = state->capture_session.id();
  if (!live || *live != session_id || state->capture_session.is_selecting()) co_return;
  core::log::line("capture-readiness-timeout", {{"session", session_id}});
  (void)destroy_capture_windows(*state);
  if (caller == StartCaller::no_page) {
    CommandError late = capture_unavailable("Capture overlays could not complete their initial presentation.");
    co_await publish_capture_failure(state, workflow, std::move(late));
  }
}

// The open overlay that takes the keyboard when a start finds them open: the
// active display's, the one under the pointer where it can be read, else the
// one the person last worked on (a Wayland session tells only the pages where
// the pointer is), as at the start; the first where none of them is open.
std::string keyboard_overlay(const capture::CaptureState& state, CaptureWindows& windows,
                             const std::vector<std::string>& overlays) {
  auto context = state.active_context();
  auto session = state.capture_session.id();
  if (!context || !session) return overlays.front();
  auto display = initial_display(*context, windows.pointer(*context), state.capture_session.active_display());
  auto label = display ? overlay_label(*session, *display) : std::nullopt;
  return label && contains(overlays, *label) ? *label : overlays.front();
}

struct PlannedDisplay {
  platform::types::DisplayInfo display;
  std::string label;
  std::string route;
};

}  // namespace

asio::awaitable<CaptureResult<>> begin_capture_impl(CaptureStatePtr state, CaptureWorkflow workflow, bool repeat,
                                                    StartCaller caller) {
  const auto started = Clock::now();
  bool expected = false;
  if (!state->capture_starting.compare_exchange_strong(expected, true)) {
    core::log::line("capture-start-ignored", {{"workflow", std::string(word(workflow))}, {"reason", "starting"}});
    co_return CaptureResult<>{};
  }
  StartingFlag starting(state->capture_starting);
  // Before any overlay or helper: in a session that keeps the screen out of
  // reach, what to do instead, never a generic failure of the windows. A
  // start that selects on frozen frames needs no stream of the screen.
  auto refused = freezes(workflow) ? std::nullopt : platform::running_session().capture_refused();
  if (refused) {
    core::log::line("capture-start-refused", {{"workflow", std::string(word(workflow))}, {"reason", "session"}});
    co_return std::unexpected(std::move(*refused));
  }
  if (!state->capture_services)
    co_return std::unexpected(capture_unavailable("Capture overlays could not be opened."));
  CaptureServices& services = *state->capture_services;
  CaptureWindows& windows = *services.windows;

  windows.cancel_pending_windows();
  auto overlays = existing_capture_windows(*state, windows);
  if (!repeat && !overlays.empty() && state->active_context()) {
    core::log::line("capture-start-ignored", {{"workflow", std::string(word(workflow))},
                                              {"reason", "overlays open"}, {"window", overlays.front()}});
    if (state->capture_session.is_selecting()) {
      for (const auto& label : overlays) (void)co_await windows.show_selection(label);
      capture::display_tracker::ensure_active_display_tracker(state);
      (void)windows.focus_selection(keyboard_overlay(*state, windows, overlays));
    }
    co_return CaptureResult<>{};
  }
  if (!overlays.empty()) {
    auto destroyed = destroy_capture_windows(*state);
    if (!destroyed) co_return std::unexpected(destroyed.error());
  }

  // Without a compositing manager an overlay cannot show the live screen through
  // itself, and a Wayland session lets no X11 program read it: a recording then
  // selects on a still image of it too.
  const bool compositing = windows.compositing();
  const bool freeze = freezes(workflow) || !compositing || !platform::running_session().screen_capture;
  std::optional<PreparedBatch> batch;
  Context context;
  if (freeze) {
    CaptureResult<PreparedBatch> prepared = co_await prepare(*state, services);
    if (!prepared) co_return std::unexpected(prepared.error());
    batch.emplace(std::move(*prepared));
    context = batch->payload().context;
  } else {
    const auto asked = Clock::now();
    std::expected<Context, CaptureProviderError> listed = co_await services.helper->capture_context();
    push_metric(*state, bridge::MetricOperation::capture_context_discovery, elapsed_ms(asked));
    if (!listed) co_return std::unexpected(capture::capture_result::from_provider_error(listed.error()));
    context = std::move(*listed);
  }

  std::optional<RepeatLaunch> launch;
  if (repeat) {
    auto resolved = state->recent_regions.resolve(context);
    launch = resolved ? std::move(*resolved) : RepeatLaunch{capture::recent_region::RepeatIssue::missing};
  }
  std::optional<std::string> frontmost_display;
  if (freezes(workflow) && !repeat) {
    if (const auto* front = capture::display_tracker::frontmost_capture_window(context.windows))
      frontmost_display = front->display_id;
  }
  const auto initial = initial_display(context, windows.pointer(context), frontmost_display);
  state->capture_activation_token.store(0);

  auto lease = state->capture_warm.lease(context.displays);
  if (lease && !contains(windows.labels(), lease->reservation().label)) lease.reset();
  const std::string session_id = lease ? lease->reservation().capture_session_id : core::Uuid::v4().to_string();

  std::vector<PlannedDisplay> plan;
  for (const auto& display : context.displays) {
    auto label = overlay_label(session_id, display.id);
    auto route = overlay_url(display.id, workflow, session_id, launch, freeze, !compositing);
    if (!label || !route) co_return std::unexpected(capture_unavailable("A display could not be prepared for capture."));
    if (initial) *route = with_initial_display(std::move(*route), *initial);
    plan.push_back({display, std::move(*label), std::move(*route)});
  }

  if (batch) {
    auto commit = [&batch, &session_id] { return PreparedBatch::commit(std::move(*batch), session_id); };
    CaptureResult<> committed = co_await on_pool(services.blocking, commit);
    batch.reset();
    if (!committed) co_return std::unexpected(committed.error());
  }

  if (!state->capture_session.prepare(session_id, context, initial)) {
    state->frozen_captures.cleanup_group(session_id, state->sessions);
    co_return std::unexpected(capture_unavailable("Capture overlays could not prepare their initial presentation."));
  }
  state->capture_session.set_started(session_id, started);
  capture::capture_session::CaptureSessionPreparationGuard guard(state->capture_session, session_id);

  std::vector<std::string> built;
  auto fail_windows = [&](std::string message) {
    clean_up_windows(*state, services, built, session_id);
    return std::unexpected(capture_unavailable(std::move(message)));
  };
  for (const auto& planned : plan) {
    const bool leased = lease && lease->reservation().label == planned.label;
    if (leased) {
      if (!contains(windows.labels(), planned.label)) co_return fail_windows("Capture overlays could not be opened.");
    } else {
      PanelResult<> created = co_await windows.create(planned.label, planned.route, PointsFrame{
          planned.display.frame_points.x, planned.display.frame_points.y, planned.display.frame_points.width,
          planned.display.frame_points.height});
      if (!created) co_return fail_windows("Capture overlays could not be opened.");
    }
    built.push_back(planned.label);
    const auto& f = planned.display.frame_points;
    CaptureResult<> configured = co_await configure_native_overlay(
        windows, planned.label, PointsFrame{f.x, f.y, f.width, f.height},
        highest_window_layer(context, planned.display.id), SharingType::none);
    if (!configured) co_return fail_windows("A capture overlay could not join the active desktop space.");
    PanelResult<> panel = co_await windows.set_mode(planned.label, false);
    if (!panel) co_return fail_windows("The capture overlay could not preserve the selected application's focus.");
    if (leased) {
      bool confirmed = false;
      if (auto confirmation = state->capture_warm.activate(planned.label, planned.route)) {
        auto signal = co_await core::async::until(confirmation->receive(),
                                                  core::async::deadline_after(services.timings.warm_bound_wait));
        confirmed = signal && *signal;
      }
      if (!confirmed) {
        state->capture_warm.cancel_binding(planned.label);
        auto current = co_await windows.current_url(planned.label);
        auto target = current ? resolve_route(*current, planned.route) : std::nullopt;
        if (!target) co_return fail_windows("Capture overlays could not be opened.");
        PanelResult<> navigated = co_await windows.navigate(planned.label, *target);
        if (!navigated) co_return fail_windows("Capture overlays could not be opened.");
      }
    }
  }

  auto claim = state->capture_session.finish_construction(session_id);
  if (!claim) co_return fail_windows("Capture overlays could not complete their initial presentation.");
  guard.disarm();
  lease.reset();
  if (claim->kind == Claim::Kind::Present) {
    CaptureResult<> presented = co_await present_capture_overlays(state, session_id, claim->initial_display_id);
    if (!presented) co_return std::unexpected(presented.error());
  } else if (claim->kind == Claim::Kind::Waiting) {
    asio::co_spawn(services.tasks, readiness_limit(state, session_id, workflow, caller), asio::detached);
  }
  co_return CaptureResult<>{};
}

void spawn_capture_request(const CaptureStatePtr& state, CaptureWorkflow workflow, bool repeat) {
  if (!state || !state->capture_services) return;
  CaptureServices& services = *state->capture_services;
  asio::co_spawn(
      services.tasks,
      [state, workflow, repeat]() -> asio::awaitable<void> {
        // The coordinator is off the screen before anything is frozen.
        CaptureWindows& windows = *state->capture_services->windows;
        if (contains(windows.labels(), kCoordinator)) {
          std::vector<std::string> coordinator{std::string(kCoordinator)};
          (void)co_await windows.withdraw(std::move(coordinator));
          (void)windows.destroy(std::string(kCoordinator));
        }
        CaptureResult<> started = co_await begin_capture_impl(state, workflow, repeat, StartCaller::no_page);
        if (!started) {
          // The notice is all the person sees of it; the log says it too, so a
          // start that ended this way is never taken for one that was lost.
          core::log::line("capture-start-failed", {{"workflow", std::string(word(workflow))},
                                                   {"code", std::string(bridge::word(started.error().code))},
                                                   {"message", started.error().message}});
          co_await publish_capture_failure(state, workflow, started.error());
        }
      },
      asio::detached);
}

asio::awaitable<void> publish_capture_failure(CaptureStatePtr state, CaptureWorkflow workflow, CommandError error) {
  (void)state->coordinator_notices.publish(
      capture::coordinator::CoordinatorNotice{capture::coordinator::CaptureFailedNotice{std::string(word(workflow)), error}});
  if (!state->capture_services) co_return;
  (void)co_await state->capture_services->windows->show_coordinator();
  notify_coordinator(*state);
}

void notify_coordinator(capture::CaptureState& state) {
  if (!state.capture_services) return;
  CaptureWindows& windows = *state.capture_services->windows;
  if (!contains(windows.labels(), kCoordinator)) return;
  (void)windows.emit("coordinator-notice-available", core::json::Json());
}

asio::awaitable<CaptureResult<Unit>> begin_capture(CaptureStatePtr state) {
  CaptureResult<> started = co_await begin_capture_impl(state, CaptureWorkflow::screenshot, false);
  if (!started) co_return std::unexpected(started.error());
  co_return Unit{};
}

asio::awaitable<CaptureResult<Unit>> begin_recording(CaptureStatePtr state) {
  CaptureResult<> started = co_await begin_capture_impl(state, CaptureWorkflow::recording, false);
  if (!started) co_return std::unexpected(started.error());
  co_return Unit{};
}

asio::awaitable<CaptureResult<Unit>> begin_text_capture(bridge::CallingWindow caller, CaptureStatePtr state) {
  if (caller.label != kCoordinator)
    co_return std::unexpected(capture_unavailable("Text capture caller unavailable."));
  CaptureResult<> started = co_await begin_capture_impl(state, CaptureWorkflow::text, false);
  if (!started) co_return std::unexpected(started.error());
  co_return Unit{};
}

}  // namespace velmora::capture::overlay

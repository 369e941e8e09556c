/*
 * Runs one scrolling capture from start to end around the session held in the state's
 * scroll_capture store. The editor's begin makes the output folder, stores the session and opens
 * the controller; the controller then captures a frame, settles it, steps the wheel and repeats
 * until it finishes or cancels. Finish and cancel get the session out of the store before they
 * close the controller, because closing runs the destroy hook, which cancels whatever session it
 * still finds. Editor, windows and session can change while a coroutine waits, so ownership and
 * the frame lease are checked again after such waits.
 */
#include "capture/scrolling/commands.h"

#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/capture_result.h"
#include "capture/scrolling/controller.h"
#include "capture/scrolling/frame_copy.h"
#include "capture/session/atomic_write.h"
#include "capture/session/capture_checks.h"
#include "capture/session/image_checks.h"
#include "commands/app_state.h"
#include "core/try.h"
#include "core/uuid.h"

namespace velmora::capture::scrolling {

namespace {

using bridge::CommandError;
using core::json::Json;
using platform::types::CaptureRequest;

constexpr std::string_view kRegionRequired = "Scrolling capture requires a region on the active display.";
constexpr std::string_view kOwnerInvalid = "The capture editor does not own the requested display.";
constexpr std::string_view kSourceRegion = "Scrolling capture must use the original screenshot region.";
constexpr std::string_view kDisplayUnavailable = "The scrolling capture display is unavailable.";
constexpr std::string_view kNotOpened = "The scrolling preview could not be opened.";
constexpr std::string_view kNotBackground = "The scrolling preview could not stay in the background.";
constexpr std::string_view kNoScrolling = "The selected window could not receive scrolling.";
constexpr std::string_view kNotShown = "The scrolling preview could not be shown.";
constexpr std::string_view kNoFocus = "The scrolling preview could not receive focus.";
constexpr std::string_view kInvalidResult = "The scrolling screenshot is invalid.";
constexpr std::string_view kEditorUnreachable = "The scrolling screenshot editor could not be opened.";

constexpr std::string_view kCompletedEvent = "scroll-capture-completed";
constexpr std::string_view kCancelledEvent = "scroll-capture-cancelled";

CommandError error_of(std::string_view message) { return scroll_error(std::string(message)); }

// Without a desktop (tests that give none) every window step fails and the
// clean-up steps do nothing.
class NoWindows final : public ScrollWindows {
 public:
  // With no window known, validate_owner refuses, so a begin stops at its owner check, and
  // restore_owner returns at once.
  bool window_exists(const std::string&) override { return false; }
  bool is_tracked_capture_editor(const std::string&) override { return false; }
  bool activate_application(std::int32_t) override { return false; }
  bool build_controller(const ControllerSpec&) override { return false; }
  bool configure_panel() override { return false; }
  bool show_controller() override { return false; }
  bool focus_controller() override { return false; }
  void close_controller() override {}
  std::optional<ControllerRect> controller_frame() override { return std::nullopt; }
  bool set_ignores_cursor(const std::string&, bool) override { return false; }
  void show_and_focus(const std::string&) override {}
  bool emit_to(const std::string&, const std::string&, const Json&) override { return false; }
};

class NoInput final : public ScrollInput {
 public:
  bool trusted() override { return true; }
  bool can_post() override { return false; }
  std::optional<ScrollPoint> pointer() override { return std::nullopt; }
  std::optional<std::vector<StackedWindow>> windows_front_to_back() override { return std::nullopt; }
  bool post_wheel(ScrollDirection) override { return false; }
};

// Hands out a shared pointer so that a coroutine such as begin_scrolling_capture keeps the object
// alive while it is suspended. The fallback holds no data, so one instance can serve all callers
// and threads.
std::shared_ptr<ScrollWindows> windows_of(const commands::AppState& state) {
  if (state.scroll_windows) return state.scroll_windows;
  static const auto none = std::make_shared<NoWindows>();
  return none;
}

std::shared_ptr<ScrollInput> input_of(const commands::AppState& state) {
  if (state.scroll_input) return state.scroll_input;
  static const auto none = std::make_shared<NoInput>();
  return none;
}

// The label must name a window that exists, that window must be a tracked capture editor, and it
// must belong to this display. The answer holds only for the moment of the call, which is why
// begin asks several times.
Done validate_owner(ScrollWindows& windows, const std::string& owner, std::string_view display_id) {
  if (windows.window_exists(owner) && windows.is_tracked_capture_editor(owner) &&
      capture::session::capture_editor_matches_display(owner, display_id))
    return {};
  return std::unexpected(error_of(kOwnerInvalid));
}

// The rectangle is compared exactly, without tolerance: a region at x = 100.5 does not match a
// screenshot taken at x = 100, even if both would cover nearly the same pixels.
bool same_target(const CaptureRequest& a, const CaptureRequest& b) {
  return a.kind == b.kind && a.display_id == b.display_id && a.window_id == b.window_id &&
         a.rect_points.x == b.rect_points.x && a.rect_points.y == b.rect_points.y &&
         a.rect_points.width == b.rect_points.width && a.rect_points.height == b.rect_points.height;
}

// Only the controller drives a capture; any other window reads as if no
// capture were running, so it learns nothing about one.
bool from_controller(const bridge::CallingWindow& window) { return window.label == kControllerLabel; }

Json cancelled_payload(const std::string& id) {
  Json payload = Json::object();
  payload["sessionId"] = id;
  return payload;
}

// The folder and the recorded target share the id paths.id. Both results are dropped, since a
// capture cancelled before its finish has no target recorded by that finish.
void remove_output(commands::AppState& state, const ScrollCaptureSession& session) {
  (void)state.sessions.cleanup(session.paths.id);
  (void)state.captured_targets.remove(session.paths.id);
}

}  // namespace

namespace blocking {

// The slot is finished only if cancel_for_owner accepted this frame's id; the folder is removed in
// either case. A capture still waiting for its image finds out afterwards, through its
// frame_is_outstanding check.
void cleanup_outstanding_frame(commands::AppState& state, const ScrollCaptureSession& session) {
  if (!session.outstanding_frame) return;
  const auto& slot = state.capture_provider.slot();
  if (slot->cancel_for_owner(*session.outstanding_frame)) slot->finish_for_owner(*session.outstanding_frame);
  (void)state.sessions.cleanup(*session.outstanding_frame);
}

// Does nothing for a capture that began without a screenshot. Begin calls this only once the
// owning editor is no longer valid; while the editor lives, it keeps its screenshot even if the
// start fails.
void cleanup_source_session(commands::AppState& state, const std::optional<std::string>& source_session_id) {
  if (!source_session_id) return;
  (void)state.sessions.cleanup(*source_session_id);
  (void)state.captured_targets.remove(*source_session_id);
}

// The frame in flight is stopped before the output goes. The session is passed in because the
// destroy hook has already taken it out of the store.
void finish_controller_teardown(commands::AppState& state, const ScrollCaptureSession& session) {
  cleanup_outstanding_frame(state, session);
  remove_output(state, session);
}

// The store decides first, so a frame it refuses to settle keeps its folder. After that the folder
// goes whether the frame was accepted or not; the flag matters only to the store.
Done settle_scrolling_frame(bridge::CallingWindow window, bridge::AppStatePtr state, std::string scroll_session_id,
                            std::string frame_session_id, bool accepted) {
  if (!from_controller(window)) return std::unexpected(error_of(messages::kNotActive));
  VELMORA_TRY_VOID(state->scroll_capture.settle(scroll_session_id, frame_session_id, accepted));
  auto removed = state->sessions.cleanup(frame_session_id);
  if (!removed) return std::unexpected(capture::session::to_command_error(removed.error()));
  return {};
}

// Checks the PNG, writes it to the session's output, records its target, and only then claims the
// session. An error before the claim therefore leaves the session in the store and the controller
// open, so the capture can still be finished or cancelled.
Done finish_scrolling_capture(bridge::CallingWindow window, bridge::AppStatePtr state,
                              std::string scroll_session_id, const std::vector<std::uint8_t>& png) {
  if (!from_controller(window)) return std::unexpected(error_of(messages::kNotActive));
  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  VELMORA_TRY_VOID(capture::session::validate_image_bytes(bytes, false));
  auto size = capture::session::image_dimensions(bytes, false);
  if (!size) return std::unexpected(error_of(kInvalidResult));
  auto session = state->scroll_capture.session(scroll_session_id);
  if (!session) return std::unexpected(session.error());
  // Has to come before the result is built, because the colour space below is read back from this
  // file.
  VELMORA_TRY_VOID(capture::session::blocking::atomic_write(session->paths.source, bytes));
  capture::capture_result::CapturedImageResult result{session->paths.id,
                                                      session->paths.source.string(),
                                                      size->first,
                                                      size->second,
                                                      session->scale_factor,
                                                      capture::session::blocking::png_color_space(session->paths.source),
                                                      std::nullopt,
                                                      session->request};
  // Recorded before the editor hears of the image: begin_scrolling_capture looks up the target by
  // this same id if the editor later scrolls from the result.
  VELMORA_TRY_VOID(state->captured_targets.record(session->paths.id, session->request));

  // Claimed before the event goes out, so a second finish cannot complete the
  // same capture twice; given back when the editor cannot be told.
  auto claimed = state->scroll_capture.claim(scroll_session_id);
  if (!claimed) return std::unexpected(claimed.error());
  auto windows = windows_of(*state);
  restore_owner(*windows, claimed->owner_label);
  // A false answer means that no window took the event, so the finished image would have no editor
  // to show it.
  if (!windows->emit_to(claimed->owner_label, std::string(kCompletedEvent), result.to_json())) {
    // Back first: the owner finds its capture's region again when it lets the
    // pointer through.
    const std::string owner = claimed->owner_label;
    (void)state->scroll_capture.put_back(std::move(*claimed));
    (void)windows->set_ignores_cursor(owner, true);
    // The controller is not closed on this path. With the session back in the store, the
    // controller can call finish again.
    return std::unexpected(error_of(kEditorUnreachable));
  }
  state->scroll_capture.settle_claimed(*claimed);
  cleanup_outstanding_frame(*state, *claimed);
  // Closed only after the session was claimed and settled, or the destroy hook could cancel a
  // capture that has just been completed.
  windows->close_controller();
  return {};
}

// Open to two callers: the controller, and the editor that owns the session. Another window gets
// the same "not active" error as if nothing were running, so the answer does not tell it whose
// capture it is.
Done cancel_scrolling_capture(bridge::CallingWindow window, bridge::AppStatePtr state,
                              std::string scroll_session_id) {
  if (!from_controller(window)) {
    auto session = state->scroll_capture.session(scroll_session_id);
    if (!session) return std::unexpected(session.error());
    if (session->owner_label != window.label) return std::unexpected(error_of(messages::kNotActive));
  }
  // Taking the session is what decides a race: if two cancels arrive together, the one that gets
  // it does the clean-up and the other leaves with the store's error.
  auto session = state->scroll_capture.take(scroll_session_id);
  if (!session) return std::unexpected(session.error());
  cleanup_outstanding_frame(*state, *session);
  remove_output(*state, *session);
  auto windows = windows_of(*state);
  restore_owner(*windows, session->owner_label);
  (void)windows->emit_to(session->owner_label, std::string(kCancelledEvent), cancelled_payload(session->id));
  // The session has been taken by now, so the destroy hook does not find it and sends no second
  // cancelled event.
  windows->close_controller();
  return {};
}

}  // namespace blocking

// Checks the request and the owner, gets a display and window listing, prepares target and output
// folder, stores the session, and opens the controller last. A failure undoes what was made up to
// that point. The source screenshot is removed only if its editor has gone in the meantime.
Answer<std::string> begin_scrolling_capture(bridge::CallingWindow window, bridge::AppStatePtr state,
                                            asio::any_io_executor blocking, CaptureRequest request,
                                            std::string display_id, std::optional<std::string> source_session_id) {
  const std::string owner = window.label;
  // The work passed in captures locals by reference. That holds because each use here is awaited
  // at once, which keeps this coroutine's frame alive until the work is done; a call that is not
  // awaited would leave those references dangling.
  auto on_blocking = [&](auto work) { return asio::co_spawn(blocking, std::move(work), asio::use_awaitable); };
  auto drop_source = [&]() -> asio::awaitable<void> {
    co_await on_blocking([&]() -> asio::awaitable<void> {
      blocking::cleanup_source_session(*state, source_session_id);
      co_return;
    });
  };
  auto windows = windows_of(*state);
  auto owner_valid = [&] { return validate_owner(*windows, owner, display_id); };

  if (request.kind != platform::types::CaptureKind::region || request.display_id != display_id)
    co_return std::unexpected(error_of(kRegionRequired));
  // This early refusal leaves the source session alone, since nothing has shown yet that the
  // caller owns it.
  if (auto valid = owner_valid(); !valid) co_return std::unexpected(valid.error());

  platform::types::CaptureContextPayload context;
  // A start without a screenshot uses the context already active. A start from a screenshot must
  // prove that it owns the source and asks for the same region, and then gets a new listing, as
  // windows may have moved since the screenshot was taken.
  if (!source_session_id) {
    auto active = state->active_context();
    if (!active) co_return std::unexpected(active.error());
    context = std::move(*active);
  } else {
    // Only the editor that owns the screenshot may scroll from it: the source
    // session may be removed below.
    auto source = state->sessions.get_owned(*source_session_id, owner);
    if (!source) co_return std::unexpected(capture::session::to_command_error(source.error()));
    auto target = state->captured_targets.get(*source_session_id);
    if (!target) co_return std::unexpected(target.error());
    if (!same_target(request, *target)) co_return std::unexpected(error_of(kSourceRegion));
    auto backend = state->live_capture;
    // Starts out as an error, so a missing backend and a failed listing leave through the same
    // check below.
    std::expected<platform::types::CaptureContextPayload, CommandError> fresh =
        std::unexpected(capture::capture_result::from_provider_error(
            platform::desktop::CaptureProviderError::Kind::spawn_failed));
    if (backend) {
      auto listed = co_await backend->capture_context();
      if (listed) fresh = std::move(*listed);
      else fresh = std::unexpected(capture::capture_result::from_provider_error(listed.error()));
    }
    if (!fresh) {
      if (!owner_valid()) co_await drop_source();
      co_return std::unexpected(fresh.error());
    }
    context = std::move(*fresh);
  }
  // Asked again because the editor may have closed while the listing was awaited. From here on the
  // source is known to belong to this owner, so it can be dropped with it.
  if (auto valid = owner_valid(); !valid) {
    co_await drop_source();
    co_return std::unexpected(valid.error());
  }
  if (auto checked = capture::session::validate_capture_request(request, context); !checked)
    co_return std::unexpected(checked.error());

  auto target = auto_scroll_target(context.windows, request, ::getpid());
  // Points into context.displays and is used until the session is built, so context must not be
  // moved or reassigned after this.
  const platform::types::DisplayInfo* display = nullptr;
  for (const auto& d : context.displays)
    if (d.id == request.display_id) display = &d;
  if (display == nullptr) co_return std::unexpected(error_of(kDisplayUnavailable));
  // An application that cannot be brought forward is dropped as the target, but the capture still
  // starts and its session is stored without one.
  if (target && !windows->activate_application(target->owner_pid)) target.reset();
  if (auto valid = owner_valid(); !valid) {
    co_await drop_source();
    co_return std::unexpected(valid.error());
  }

  const ControllerRect geometry = controller_geometry(display->frame_points, request.rect_points);
  // A controller left without a capture goes; the controller of a running
  // capture stays, or its destruction would cancel that capture for a start
  // that is refused below anyway.
  if (!state->scroll_capture.active_id()) windows->close_controller();

  std::expected<capture::session::SessionPaths, capture::session::SessionError> output =
      co_await on_blocking([&]() -> asio::awaitable<std::expected<capture::session::SessionPaths, capture::session::SessionError>> {
        co_return state->sessions.create_image(capture::session::OutputFormat::png);
      });
  // Nothing has been stored and no window opened yet, so only the source may need removing.
  if (!output) {
    if (!owner_valid()) co_await drop_source();
    co_return std::unexpected(capture::session::to_command_error(output.error()));
  }
  const capture::session::SessionPaths paths = *output;
  auto remove_output_session = [&]() -> asio::awaitable<void> {
    co_await on_blocking([&]() -> asio::awaitable<void> {
      (void)state->sessions.cleanup(paths.id);
      co_return;
    });
  };

  // Two ids are in play: this one names the running capture in the controller's route and in later
  // commands, while paths.id names the output folder and the finished image.
  const std::string id = core::Uuid::v4().to_string();
  // Stored before the controller is built, because the controller's commands look the session up
  // by this id. If the store refuses, the new output folder is removed and an already running
  // capture keeps its window.
  auto began = state->scroll_capture.begin(new_session(id, owner, request, paths, source_session_id,
                                                       display->scale_factor, geometry, target));
  if (!began) {
    co_await remove_output_session();
    if (!owner_valid()) co_await drop_source();
    co_return std::unexpected(began.error());
  }

  // Order matters: the panel is built hidden and configured before it is shown, and the editor
  // lets the pointer through first, so that wheel clicks reach the window beneath it. The first
  // failing step ends the sequence with its own message, and the owner is checked once more at the
  // end.
  auto opened = [&]() -> Done {
    if (!windows->build_controller({controller_route(id), geometry})) return std::unexpected(error_of(kNotOpened));
    if (!windows->configure_panel()) return std::unexpected(error_of(kNotBackground));
    if (!windows->set_ignores_cursor(owner, true)) return std::unexpected(error_of(kNoScrolling));
    if (!windows->show_controller()) return std::unexpected(error_of(kNotShown));
    if (!windows->focus_controller()) return std::unexpected(error_of(kNoFocus));
    return owner_valid();
  }();
  if (opened) co_return id;

  // Read before the windows are touched, so the decision about the source rests on the state that
  // made the start fail.
  const bool still_owner = owner_valid().has_value();
  restore_owner(*windows, owner);
  windows->close_controller();
  // Closing the controller may already have run the destroy hook, which takes the session itself.
  // The result can therefore be an error, and the output folder is removed below without depending
  // on it.
  auto taken = state->scroll_capture.take(id);
  co_await on_blocking([&]() -> asio::awaitable<void> {
    if (taken) blocking::cleanup_outstanding_frame(*state, *taken);
    (void)state->sessions.cleanup(paths.id);
    if (!still_owner) blocking::cleanup_source_session(*state, source_session_id);
    co_return;
  });
  co_return std::unexpected(opened.error());
}

// Makes a folder for the frame, leases it in the store, reserves the capture slot, and fills the
// folder either from the original screenshot or with a live capture. On success the lease stays
// open until settle_scrolling_frame ends it and removes the folder.
Answer<Json> capture_scrolling_frame(bridge::CallingWindow window, bridge::AppStatePtr state,
                                     asio::any_io_executor blocking, std::string scroll_session_id) {
  if (!from_controller(window)) co_return std::unexpected(error_of(messages::kNotActive));
  auto on_blocking = [&](auto work) { return asio::co_spawn(blocking, std::move(work), asio::use_awaitable); };
  auto session = state->scroll_capture.session(scroll_session_id);
  if (!session) co_return std::unexpected(session.error());

  std::expected<capture::session::SessionPaths, capture::session::SessionError> created =
      co_await on_blocking([&]() -> asio::awaitable<std::expected<capture::session::SessionPaths, capture::session::SessionError>> {
        co_return state->sessions.create_image(capture::session::OutputFormat::png);
      });
  if (!created) co_return std::unexpected(capture::session::to_command_error(created.error()));
  const capture::session::SessionPaths frame = *created;
  auto& store = state->scroll_capture;
  const auto& slot = state->capture_provider.slot();

  // Gives the frame back: its lease, and its folder.
  auto fail = [&](CommandError error, bool leased) -> Answer<Json> {
    // A refused lease passes false, so there is no attempt to release something this frame did not
    // get.
    if (leased) (void)store.release_frame_lease(scroll_session_id, frame.id);
    co_await on_blocking([&]() -> asio::awaitable<void> {
      (void)state->sessions.cleanup(frame.id);
      co_return;
    });
    co_return std::unexpected(std::move(error));
  };

  // The answer has two layers: an error if the lease was refused, else an optional source session
  // id. With an id the frame is cloned from that screenshot; without one it is captured live.
  auto original = store.lease_frame(scroll_session_id, frame.id);
  if (!original) co_return co_await fail(original.error(), false);
  // Reserved under the frame's id, the same id cleanup_outstanding_frame uses to cancel it. The
  // clone path holds the slot as well, until its copy is done.
  auto reservation = slot->begin(frame.id);
  if (!reservation) co_return co_await fail(capture::capture_result::from_provider_error(reservation.error()), true);

  std::uint32_t width = 0, height = 0;
  double scale = session->scale_factor;
  std::string source_path = frame.source.string();
  if (*original) {
    using Cloned = std::expected<std::pair<std::uint32_t, std::uint32_t>, CommandError>;
    Cloned cloned = co_await on_blocking([&]() -> asio::awaitable<Cloned> {
      auto source = state->sessions.get(**original);
      if (!source) co_return std::unexpected(error_of(messages::kOriginalGone));
      co_return blocking::clone_initial_png(source->source, frame.source);
    });
    // The reservation is not handed to a backend on this path, so the slot is freed here, before
    // looking at whether the clone worked. Otherwise a failed clone would leave it occupied.
    slot->finish_for_owner(frame.id);
    if (!cloned) co_return co_await fail(cloned.error(), true);
    width = cloned->first;
    height = cloned->second;
  } else {
    auto backend = state->live_capture;
    if (!backend) {
      slot->finish_for_owner(frame.id);
      co_return co_await fail(capture::capture_result::from_provider_error(
                                  platform::desktop::CaptureProviderError::Kind::spawn_failed),
                              true);
    }
    const auto& request = session->request;
    platform::types::NativeCaptureRequest native{request.kind, request.display_id, std::nullopt, request.rect_points,
                                                 frame.source.native(), true};
    if (request.window_id) native.window_id = *request.window_id;
    std::expected<platform::types::CapturedImagePayload, platform::desktop::CaptureProviderError> image =
        co_await backend->capture_reserved(std::move(*reservation), native, frame.directory);
    // The reservation was moved into the backend call, so unlike the two paths above this one does
    // not finish the slot itself.
    if (!image) co_return co_await fail(capture::capture_result::from_provider_error(image.error()), true);
    width = image->width_pixels;
    height = image->height_pixels;
    scale = image->scale_factor;
    source_path = image->path;
  }
  // The capture may have been cancelled or finished during the waits above. An image that arrives
  // after that is thrown away with its folder instead of being returned.
  if (!store.frame_is_outstanding(scroll_session_id, frame.id))
    co_return co_await fail(error_of(messages::kNotActive), true);

  std::string color_space = co_await on_blocking(
      [&]() -> asio::awaitable<std::string> { co_return capture::session::blocking::png_color_space(source_path); });
  capture::capture_result::CapturedImageResult result{frame.id, source_path, width, height, scale,
                                                      std::move(color_space), std::nullopt, session->request};
  co_return result.to_json();
}

// The controller's frame is read anew for each step, so a panel the user has moved counts at its
// present place. Without a frame the step fails before any click. The answer tells whether a click
// was posted.
Answer<bool> step_scrolling_capture(bridge::CallingWindow window, bridge::AppStatePtr state,
                                    std::string scroll_session_id, ScrollDirection direction) {
  if (!from_controller(window)) co_return std::unexpected(error_of(messages::kNotActive));
  auto frame = windows_of(*state)->controller_frame();
  if (!frame) co_return std::unexpected(error_of(messages::kControllerUnavailable));
  co_return post_auto_scroll_substep(state->scroll_capture, *input_of(*state), scroll_session_id, *frame, direction,
                                     ::getpid());
}

// Takes the session out under the store's lock, then does folder and window work outside it. It
// finds nothing after a finish or cancel, which remove the session first, and so acts only when
// the window goes away with a capture still stored.
void handle_controller_destroyed(const bridge::AppStatePtr& state,
                                 const std::function<void(std::function<void()>)>& offload) {
  auto taken = state->scroll_capture.lock([](ScrollCaptureState& locked) -> std::optional<ScrollCaptureSession> {
    if (!locked.session) return std::nullopt;
    if (locked.session->outstanding_frame) remember_settled_frame(locked, *locked.session->outstanding_frame);
    std::optional<ScrollCaptureSession> out = std::move(locked.session);
    // Moving from an optional leaves it engaged with an emptied value; the reset is what makes the
    // store count as having no capture.
    locked.session.reset();
    return out;
  });
  if (!taken || !*taken) return;
  ScrollCaptureSession session = std::move(**taken);
  // State and session are captured by value, since the work may run after this function has
  // returned; the session is also still needed below.
  offload([state, session] { blocking::finish_controller_teardown(*state, session); });
  auto windows = windows_of(*state);
  restore_owner(*windows, session.owner_label);
  (void)windows->emit_to(session.owner_label, std::string(kCancelledEvent), cancelled_payload(session.id));
}

}  // namespace velmora::capture::scrolling

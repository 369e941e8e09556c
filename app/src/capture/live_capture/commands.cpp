/*
 * Runs a live capture for an overlay window and reads fresh capture contexts. A capture first
 * proves that the calling overlay belongs to the live capture session, then creates a session
 * folder, registers the operation and reserves the provider slot, in that order. The new folder's
 * id ties these together: it names the operation's session, owns the slot and keys the recorded
 * target. Folder and image file work goes to the blocking executor, and failures up to the final
 * finishing step undo what was set up before them.
 */
#include "capture/live_capture/commands.h"

#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>

#include "capture/accessibility/content_edges.h"
#include "capture/capture_result.h"
#include "capture/session/capture_checks.h"
#include "capture/session/image_checks.h"
#include "core/uuid.h"

namespace velmora::capture::live_capture {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using platform::types::CaptureContextPayload;

constexpr std::string_view kOverlayPrefix = "capture-";
constexpr std::size_t kUuidLength = 36;

CommandError target_changed() {
  return CommandError(PublicErrorCode::invalid_target, "The selected capture target changed. Select it again.", true);
}

// A missing backend is reported like a helper that could not be started.
CommandError provider_missing() {
  return capture_result::from_provider_error(CaptureProviderError::Kind::spawn_failed);
}

// Whole milliseconds, rounded down (1.9 ms gives 1); a negative value becomes 0, as the unsigned
// cast would turn it into a huge number.
std::uint64_t whole_ms(std::chrono::steady_clock::duration elapsed) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::optional<std::string_view> overlay_capture_session(std::string_view label) {
  // The prefix has 8 characters and the id 36, so the second dash must sit at index 44 and the
  // label needs at least 45 characters. The returned view points into `label` and lives no longer
  // than its text.
  const std::size_t dash = kOverlayPrefix.size() + kUuidLength;
  if (label.size() <= dash || !label.starts_with(kOverlayPrefix) || label[dash] != '-') return std::nullopt;
  auto id = label.substr(kOverlayPrefix.size(), kUuidLength);
  if (!core::Uuid::parse(id)) return std::nullopt;
  return id;
}

Answer<core::json::Json> capture_target(bridge::CallingWindow window, bridge::AppStatePtr state,
                                        asio::any_io_executor blocking,
                                        std::shared_ptr<const bridge::AccessibilityTrust> trust,
                                        platform::types::CaptureRequest request, std::string operation_id) {
  auto caller = overlay_capture_session(window.label);
  auto live = state->capture_session.id();
  // An overlay left over from an earlier capture session has a well-formed label but another id,
  // so it is refused before anything is created.
  if (!caller || !live || *live != *caller) co_return std::unexpected(target_changed());
  const std::string capture_session_id(*caller);

  auto context = state->active_context();
  if (!context) co_return std::unexpected(context.error());
  auto target = capture::session::validate_capture_request(request, *context);
  if (!target) co_return std::unexpected(target.error());
  auto backend = state->live_capture;
  if (!backend) co_return std::unexpected(provider_missing());

  // The work lambdas capture this coroutine's locals by reference; that holds because each one is
  // awaited at once, which keeps the frame alive until the work is done.
  auto on_blocking = [&](auto work) { return asio::co_spawn(blocking, std::move(work), asio::use_awaitable); };
  std::expected<capture::session::SessionPaths, capture::session::SessionError> created =
      co_await on_blocking([&]() -> asio::awaitable<std::expected<capture::session::SessionPaths, capture::session::SessionError>> {
        co_return state->sessions.create_owned(window.label);
      });
  if (!created) co_return std::unexpected(capture::session::to_command_error(created.error()));
  const capture::session::SessionPaths paths = std::move(*created);

  // Common way out once the folder exists: removes the session and passes the error on. `finish`
  // is true only after the operation has begun, since before that there is no operation of ours to
  // end.
  auto fail = [&](CommandError error, bool finish) -> asio::awaitable<std::expected<core::json::Json, CommandError>> {
    if (finish) (void)state->capture_operations.finish_operation(operation_id);
    co_await on_blocking([&]() -> asio::awaitable<void> {
      capture_result::remove_session(*state, paths.id);
      co_return;
    });
    co_return std::unexpected(std::move(error));
  };

  auto began = state->capture_operations.begin(operation_id, paths.id, capture_session_id, true);
  if (!began) co_return co_await fail(capture::session::to_command_error(began.error()), false);
  // Two different refusals: an error is passed on as it is, while a plain false counts as a
  // cancelled capture.
  if (!*began) co_return co_await fail(capture_result::capture_cancelled(), false);

  const auto& slot = state->capture_provider.slot();
  auto reservation = slot->begin(paths.id);
  if (!reservation) co_return co_await fail(capture_result::from_provider_error(reservation.error()), true);

  // The operation may have been cancelled before the slot was held. The backend ends a reservation
  // only once it is given one, so on this path the slot has to be released here, by owner.
  auto active = state->capture_operations.is_active(operation_id, paths.id);
  if (!active || !*active) {
    if (slot->cancel_for_owner(paths.id)) slot->finish_for_owner(paths.id);
    co_return co_await fail(active ? capture_result::capture_cancelled() : capture::session::to_command_error(active.error()),
                            true);
  }

  if (request.kind == platform::types::CaptureKind::window && request.window_id) {
    for (const auto& w : context->windows) {
      if (w.id != *request.window_id) continue;
      // Our own windows and windows without a known process are not activated; an owner_pid of 0,
      // for example, goes straight on to the capture.
      if (w.owner_pid > 0 && w.owner_pid != ::getpid()) co_await backend->activate_application(w.owner_pid);
      break;
    }
  }

  // Edges are kept only when a second reading after the capture agrees.
  auto reading_before = capture::accessibility::content_edges::snapshot(state->accessibility_tree, trust, context->windows);
  // Must finish before the capture starts, so that the two readings enclose the image in time.
  std::shared_ptr<const content_edges::Snapshot> edges_before = co_await std::move(reading_before);

  platform::types::NativeCaptureRequest native{request.kind, request.display_id, std::nullopt, request.rect_points,
                                               paths.source.native(), false};
  if (request.window_id) native.window_id = *request.window_id;
  // Started after activation and the edge reading, so the metric covers the backend's capture
  // alone; it is pushed for failed captures too.
  auto started = std::chrono::steady_clock::now();
  std::expected<platform::types::CapturedImagePayload, CaptureProviderError> image =
      co_await backend->capture_reserved(std::move(*reservation), native, paths.directory);
  bridge::MetricEvent sample{};
  sample.operation = bridge::MetricOperation::screenshot_capture;
  sample.duration_ms = whole_ms(std::chrono::steady_clock::now() - started);
  state->metrics.push(sample);
  if (!image) co_return co_await fail(capture_result::from_provider_error(image.error()), true);

  // A cancel during the capture is noticed here. The backend has already ended the reservation, so
  // only the operation and the folder are left to clean up.
  active = state->capture_operations.is_active(operation_id, paths.id);
  if (!active || !*active)
    co_return co_await fail(active ? capture_result::capture_cancelled() : capture::session::to_command_error(active.error()),
                            true);

  std::string color_space = co_await on_blocking(
      [&]() -> asio::awaitable<std::string> { co_return capture::session::blocking::png_color_space(image->path); });
  capture_result::CapturedImageResult result{paths.id,           image->path, image->width_pixels,
                                             image->height_pixels, image->scale_factor, color_space,
                                             std::nullopt,       request};
  if (edges_before) {
    // The windows are listed again because they may have moved or closed during the capture. If
    // the listing fails or the readings disagree, the result simply carries no edges and the
    // capture still succeeds.
    if (auto listing = co_await backend->capture_context()) {
      auto reading_after = capture::accessibility::content_edges::snapshot(state->accessibility_tree, trust, listing->windows);
      std::shared_ptr<const content_edges::Snapshot> edges_after = co_await std::move(reading_after);
      if (auto kept = content_edges::stable(edges_before, edges_after, listing->windows))
        result.content_edges = content_edges::for_raster(*kept, request.rect_points);
    }
  }

  auto recorded = state->captured_targets.record(paths.id, request);
  if (!recorded) co_return co_await fail(recorded.error(), true);
  std::expected<void, CommandError> finished =
      co_await on_blocking([&]() -> asio::awaitable<std::expected<void, CommandError>> {
        (void)state->recent_regions.record(request, *context);
        co_return capture_result::finish_completed_capture(*state, operation_id, paths.id);
      });
  if (!finished) co_return std::unexpected(finished.error());
  co_return result.to_json();
}

// Only reads: the session's active context stays as it was, unlike in the refreshing form below.
Answer<CaptureContextPayload> capture_context(bridge::AppStatePtr state) {
  auto backend = state->live_capture;
  if (!backend) co_return std::unexpected(provider_missing());
  std::expected<CaptureContextPayload, CaptureProviderError> context = co_await backend->capture_context();
  if (!context) co_return std::unexpected(capture_result::from_provider_error(context.error()));
  co_return std::move(*context);
}

Answer<CaptureContextPayload> refresh_capture_context(bridge::AppStatePtr state) {
  std::expected<CaptureContextPayload, CommandError> context = co_await capture_context(state);
  if (!context) co_return std::unexpected(context.error());
  // Stored before it is returned, so a caller that receives a context knows the session accepted
  // it; a refused one is reported as an error, not handed out.
  auto stored = state->set_active_context(*context);
  if (!stored) co_return std::unexpected(stored.error());
  co_return std::move(*context);
}

}  // namespace velmora::capture::live_capture

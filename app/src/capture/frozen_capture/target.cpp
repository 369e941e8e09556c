/*
 * Cuts the chosen area out of a stored desktop frame and makes it the source image of a new
 * session. capture_frozen_target first settles ownership, frame and pixel bounds, when there is
 * nothing yet to clean up, then creates the session and registers the operation. File work goes to
 * the blocking executor while the coroutine waits. Cancellation is looked for at begin and again
 * after the crop, and the target is recorded before the capture is finished.
 */
#include "capture/frozen_capture/target.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>

#include "capture/capture_result.h"
#include "capture/frozen_capture/crop.h"
#include "capture/session/capture_checks.h"
#include "capture/session/image_checks.h"

namespace velmora::capture::frozen_capture {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using Outcome = std::expected<core::json::Json, CommandError>;

CommandError frame_unavailable() {
  return CommandError(PublicErrorCode::capture_unavailable,
                      "The frozen desktop frame is no longer available. Start capture again.", true);
}
CommandError outside_display() {
  return CommandError(PublicErrorCode::invalid_target,
                      "The selected target extends outside the frozen display. Select a target on one display.", true);
}
CommandError crop_failed() {
  return CommandError(PublicErrorCode::output_failed, "The frozen screenshot could not be prepared.", true);
}

// The cast drops the fraction, so 1999 microseconds count as 1 ms. A negative count becomes 0,
// since -1 cast to unsigned would read as 2^64 - 1.
std::uint64_t whole_ms(std::chrono::steady_clock::duration elapsed) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

// Parameters are taken by value and live in the coroutine frame, so the lambdas below may capture
// them by reference: each is awaited before the frame goes away.
asio::awaitable<Outcome> capture_frozen_target(bridge::CallingWindow window, bridge::AppStatePtr state,
                                               asio::any_io_executor blocking, std::string capture_session_id,
                                               platform::types::CaptureRequest request, std::string operation_id) {
  auto owner = capture::session::validate_frozen_capture_owner(window.label, capture_session_id, request.display_id);
  if (!owner) co_return std::unexpected(owner.error());
  auto frame = state->frozen_captures.get(capture_session_id, request.display_id);
  if (!frame) co_return std::unexpected(frame_unavailable());
  // Bounds are settled before a session exists, so a target reaching off the display returns with
  // nothing to remove.
  auto pixels = crop_pixels(request, *frame);
  if (!pixels) co_return std::unexpected(outside_display());

  // Session folders are created and removed on the blocking pool, like the crop.
  auto on_blocking = [&](auto work) { return asio::co_spawn(blocking, std::move(work), asio::use_awaitable); };
  std::expected<capture::session::SessionPaths, capture::session::SessionError> created =
      co_await on_blocking([&]() -> asio::awaitable<std::expected<capture::session::SessionPaths, capture::session::SessionError>> {
        co_return state->sessions.create_owned(window.label);
      });
  if (!created) co_return std::unexpected(capture::session::to_command_error(created.error()));
  const capture::session::SessionPaths paths = std::move(*created);

  // Every failure from here on removes the new session, off the runtime threads.
  auto fail = [&](CommandError error, bool finish) -> asio::awaitable<Outcome> {
    // Callers pass finish as true only once begin has answered true, so a refused operation is not
    // finished here.
    if (finish) (void)state->capture_operations.finish_operation(operation_id);
    co_await on_blocking([&]() -> asio::awaitable<void> {
      capture_result::remove_session(*state, paths.id);
      co_return;
    });
    co_return std::unexpected(std::move(error));
  };

  auto began = state->capture_operations.begin(operation_id, paths.id, capture_session_id, false);
  if (!began) co_return co_await fail(capture::session::to_command_error(began.error()), false);
  if (!*began) co_return co_await fail(capture_result::capture_cancelled(), false);

  // The clock starts before the work is queued, so the sample covers the wait for a blocking
  // thread as well as the crop. It is pushed before the result is looked at, so failed crops are
  // measured too.
  auto started = std::chrono::steady_clock::now();
  std::expected<void, FrozenCaptureError> cropped =
      co_await on_blocking([&]() -> asio::awaitable<std::expected<void, FrozenCaptureError>> {
        co_return blocking::crop_snapshot(frame->source_path, paths.directory / "frozen-crop.tmp.png", paths.source,
                                          frame->width_pixels, frame->height_pixels, *pixels);
      });
  bridge::MetricEvent sample{};
  sample.operation = bridge::MetricOperation::frozen_capture_crop;
  sample.duration_ms = whole_ms(std::chrono::steady_clock::now() - started);
  state->metrics.push(sample);
  if (!cropped) co_return co_await fail(crop_failed(), true);

  // A cancellation can arrive while the crop runs, so the operation is asked about again. An error
  // is passed on as itself, while a plain false is reported as a cancelled capture.
  auto active = state->capture_operations.is_active(operation_id, paths.id);
  if (!active) co_return co_await fail(capture::session::to_command_error(active.error()), true);
  if (!*active) co_return co_await fail(capture_result::capture_cancelled(), true);

  // Read from the written file, so this has to follow a successful crop.
  std::string color_space = co_await on_blocking(
      [&]() -> asio::awaitable<std::string> { co_return capture::session::blocking::png_color_space(paths.source); });

  capture_result::CapturedImageResult result{paths.id,       paths.source.string(), pixels->width,
                                             pixels->height, frame->scale_factor,   color_space,
                                             std::nullopt,   request};
  // Without edges on the frame the field keeps the nullopt given above; otherwise they are worked
  // out for the cropped rectangle.
  if (frame->content_edges)
    result.content_edges = content_edges::for_raster(*frame->content_edges, pixel_rect_points(*pixels, *frame));

  auto recorded = state->captured_targets.record(paths.id, request);
  if (!recorded) co_return co_await fail(recorded.error(), true);

  std::expected<void, CommandError> finished = co_await on_blocking(
      [&]() -> asio::awaitable<std::expected<void, CommandError>> {
        // The recent region is a convenience for the next capture; its failure
        // never fails this one.
        (void)state->recent_regions.record_for_display(request, frame->display);
        co_return capture_result::finish_completed_capture(*state, operation_id, paths.id);
      });
  if (!finished) co_return std::unexpected(finished.error());
  co_return result.to_json();
}

}  // namespace velmora::capture::frozen_capture

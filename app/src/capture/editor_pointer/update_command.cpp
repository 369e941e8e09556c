/*
 * Takes a page's report of its clickable rectangles through three gates: the calling window must
 * be a live capture editor, the report must be valid, and the window must manage to apply it. The
 * first gate has its own error; the other two share one, so the page cannot tell a malformed
 * report from a failed update.
 */
#include "capture/capture_state.h"
#include "capture/editor_pointer/update_command.h"

#include "capture/live_capture/commands.h"

namespace velmora::capture::editor_pointer {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;

CommandError editor_gone() {
  return CommandError(PublicErrorCode::capture_unavailable, "The screenshot editor is no longer available.", true);
}
CommandError input_area_failed() {
  return CommandError(PublicErrorCode::capture_unavailable, "The screenshot editor could not update its input area.",
                      true);
}

}  // namespace

asio::awaitable<std::expected<bridge::Unit, CommandError>> update_capture_editor_hit_regions(
    bridge::CallingWindow window, capture::CaptureStatePtr state, capture::arguments::EditorHitRegions input) {
  auto windows = state->editor_windows;
  // The null test comes first because is_editor() is called through the same pointer.
  if (!windows || !live_capture::overlay_capture_session(window.label) || !windows->is_editor(window.label))
    co_return std::unexpected(editor_gone());
  HitRegions report{input.version, input.revision, {}};
  for (const auto& r : input.regions) report.regions.push_back({r.x, r.y, r.width, r.height});
  // Checked before the await, so an invalid report never reaches the window; an empty list passes
  // and is handed on.
  if (!is_valid(report)) co_return std::unexpected(input_area_failed());
  std::expected<void, CapturePanelError> updated =
      co_await windows->update(window.label, std::move(report.regions), report.revision);
  if (!updated) co_return std::unexpected(input_area_failed());
  co_return bridge::Unit{};
}

}  // namespace velmora::capture::editor_pointer

/*
 * Carries a file drag from a command coroutine to the desktop shell and back. It checks the
 * request, turns the press point into fractions, hands both to the shell through a main-thread
 * reply, and suspends until an answer, a refusal or the time limit. Dropped and cancelled are both
 * successful results; the rest share one public error, with details going to the log.
 */
#include "shell/current_application/drag.h"

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "shell/main_thread_reply.h"

namespace velmora::shell::current_application {

using bridge::ApplicationDragOutcome;

namespace {
constexpr auto kDragWait = std::chrono::seconds(600);
}

bridge::CommandError drag_unavailable() {
  return bridge::CommandError(bridge::PublicErrorCode::internal, "The application drag could not be started.", true);
}

DragFraction drag_fraction(const ApplicationDragOrigin& origin) {
  // Needs a usable origin, whose sides are at least 1, so neither division meets zero. A press at
  // x 300 in a viewport 1200 wide gives 0.25.
  return {origin.x / origin.viewport_width, origin.y / origin.viewport_height};
}

// The index is capped before the cast, so a huge one cannot overflow: index 2 gives 8, index 9
// gives 20.
int icon_offset(std::size_t index) { return 4 * static_cast<int>(std::min<std::size_t>(index, 5)); }

asio::awaitable<DragResult> drag_files(std::shared_ptr<DesktopShell> shell, std::string label,
                                       std::vector<std::string> paths, ApplicationDragOrigin origin) {
  if (!is_usable(origin) || paths.empty() || paths.size() > kMaxDragFiles) {
    core::log::line("file-drag-refused", {{"reason", "request"}, {"files", std::to_string(paths.size())}});
    co_return std::unexpected(drag_unavailable());
  }
  auto fraction = drag_fraction(origin);
  FileDragRequest request{std::move(paths), fraction.x, fraction.y};
  // The callback borrows locals of this coroutine, whose frame stays alive while it is suspended
  // here. It moves the request out, so it can serve a single call.
  auto reply = co_await await_main_reply<FileDragAnswer>(
      [&](ReplyTo<FileDragAnswer> answer) {
        auto* actions = file_actions_of(shell);
        return actions != nullptr && actions->begin_file_drag(label, std::move(request), std::move(answer));
      },
      kDragWait);
  if (reply.end != ReplyEnd::answered) {
    // The shell could not take the drag, or it never ended.
    const char* end = reply.end == ReplyEnd::not_started ? "not-started"
                      : reply.end == ReplyEnd::timed_out ? "timed-out"
                                                         : "closed";
    core::log::line("file-drag-refused", {{"reason", "no-answer"}, {"end", end}});
    co_return std::unexpected(drag_unavailable());
  }
  switch (*reply.value) {
    case FileDragAnswer::dropped: co_return ApplicationDragOutcome{ApplicationDragOutcome::dropped};
    case FileDragAnswer::cancelled: co_return ApplicationDragOutcome{ApplicationDragOutcome::cancelled};
    // A failure reported by the shell leaves the switch and shares the error return below.
    case FileDragAnswer::failed: break;
  }
  co_return std::unexpected(drag_unavailable());
}

asio::awaitable<DragResult> drag_file(std::shared_ptr<DesktopShell> shell, std::string label, std::string path,
                                      ApplicationDragOrigin origin) {
  std::vector<std::string> paths;
  paths.push_back(std::move(path));
  co_return co_await drag_files(std::move(shell), std::move(label), std::move(paths), origin);
}

}  // namespace velmora::shell::current_application

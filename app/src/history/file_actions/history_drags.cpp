/*
 * Starts a drag of one or several media files once the window, the drag origin and the items have
 * passed their checks. Both entry points share the window and origin test, resolve ids to paths
 * through delivery_item and then wait for the shell's drag result.
 */
#include "history/file_actions/history_drags.h"

#include "commands/app_state.h"
#include "history/file_actions/delivery.h"
#include "history/file_actions/metadata.h"

namespace velmora::history::file_actions {

using shell::current_application::ApplicationDragOrigin;
using shell::current_application::DragResult;

namespace {

// Both conditions are cheap and come before any history lookup.
bool drag_allowed(const bridge::CallingWindow& window, const ApplicationDragOrigin& origin) {
  return (window.label == "history" || window.label == "history-quick") && shell::current_application::is_usable(origin);
}

}  // namespace

asio::awaitable<DragResult> drag_history_item(bridge::CallingWindow window, bridge::AppStatePtr state,
                                              std::string id, ApplicationDragOrigin origin) {
  if (!drag_allowed(window, origin)) co_return std::unexpected(unavailable());
  auto item = delivery_item(*state, id);
  if (!item) co_return std::unexpected(item.error());
  co_return co_await shell::current_application::drag_file(state->desktop(), window.label, item->media_path, origin);
}

asio::awaitable<DragResult> drag_history_items(bridge::CallingWindow window, bridge::AppStatePtr state,
                                               std::vector<std::string> ids, ApplicationDragOrigin origin) {
  if (!drag_allowed(window, origin)) co_return std::unexpected(unavailable());
  // Runs before the first lookup, so an overlong or repeating list costs no database reads.
  if (auto valid = validate_drag_ids(ids); !valid) co_return std::unexpected(valid.error());
  std::vector<std::string> paths;
  // All paths are resolved before the drag starts. One failing item ends the call with its error,
  // so a partial set is never dragged.
  for (const auto& id : ids) {
    auto item = delivery_item(*state, id);
    if (!item) co_return std::unexpected(item.error());
    paths.push_back(item->media_path);
  }
  co_return co_await shell::current_application::drag_files(state->desktop(), window.label, std::move(paths), origin);
}

}  // namespace velmora::history::file_actions

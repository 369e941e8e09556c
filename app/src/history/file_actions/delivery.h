#pragma once
// The local file actions on history items: the file-manager tags and comment,
// and the lookups the preview and the drags share. Only media files that pass
// the share check reach any of them.
//
// Threads: the metadata commands are synchronous and do their file work where
// the bridge runs them (never the GTK main thread); one process-wide gate lets
// one of them work at a time, and a second one is refused, not queued.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "commands/delivery_arguments.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "history/types.h"

namespace velmora::history::file_actions {

template <class T>
using CommandResult = std::expected<T, bridge::CommandError>;

// The history lookup's own errors pass through; a media file that fails the
// share check is the unavailable error.
CommandResult<history::types::HistoryItem> delivery_item(velmora::commands::AppState& state, std::string_view id);
// 1 to 50 hyphenated UUIDs (either case), none repeated ignoring case.
CommandResult<void> validate_drag_ids(const std::vector<std::string>& ids);

CommandResult<velmora::commands::FinderMetadata> history_finder_metadata(bridge::CallingWindow window,
                                                                bridge::AppStatePtr state, std::string id);
CommandResult<bridge::Unit> update_history_finder_metadata(bridge::CallingWindow window,
                                                             bridge::AppStatePtr state, std::string id,
                                                             velmora::commands::FinderMetadata metadata);

// Shows the item's media in the preview window; answers once it is shown.
asio::awaitable<CommandResult<bridge::Unit>> quick_look_item(bridge::AppStatePtr state, std::string id);

}  // namespace velmora::history::file_actions

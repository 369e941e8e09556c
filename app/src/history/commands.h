#pragma once
// The commands the history windows (and the tray's recent items) call on one
// item or a batch: look up, open, show in the file manager, copy, preview,
// rename, favourite, delete, and reopen for editing in a history editor
// window, with the screenshot session behind that window.
//
// Threads: bodies that read files, run programs or write the database run on
// the blocking pool (or as tasks); none of them on the GTK main thread.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "history/arguments/delivery_arguments.h"
#include "history/history_state.h"
#include "history/service.h"
#include "history/types.h"

namespace velmora::history::commands {

using velmora::history::HistoryStatePtr;
using velmora::bridge::CallingWindow;
using velmora::bridge::CommandError;
using velmora::bridge::Unit;
using core::json::Json;
template <class T>
using CommandResult = std::expected<T, CommandError>;

// The conversion of the history service's errors every command shares.
CommandError from_service_error(const service::HistoryServiceError& error);
CommandError reopen_error();  // "The history item could not be reopened."

// The exact lower-case hyphenated spelling, or the reopen error.
CommandResult<std::string> canonical_history_id(std::string_view text);
// Canonical id, a row, and a media file that is present.
CommandResult<types::HistoryItem> available_item(service::HistoryService& library, std::string_view id);
// Absolute, no "." or ".." component, a regular file (not a link) of at least
// one byte.
CommandResult<void> validate_history_action_path(const std::string& path);
// The media file's extension agrees with its type (png; jpg or jpeg; gif;
// mp4): the opener picks a program by content and must never be handed a
// script or desktop entry under an image's name.
bool extension_matches_mime(std::string_view path, types::HistoryMimeType mime);

CommandResult<Json> history_item(HistoryStatePtr state, std::string id);
// One page of the library; the store checks the query's ranges.
CommandResult<Json> query_history(HistoryStatePtr state, velmora::history::arguments::HistoryQuery query);
CommandResult<Unit> open_history_item(HistoryStatePtr state, std::string id);
CommandResult<Unit> reveal_history_item(HistoryStatePtr state, std::string id);
asio::awaitable<CommandResult<Unit>> copy_history_item(HistoryStatePtr state, std::string id);
asio::awaitable<CommandResult<Unit>> quick_look_history_item(CallingWindow window, HistoryStatePtr state, std::string id);
CommandResult<Json> rename_history_item(CallingWindow window, HistoryStatePtr state, std::string id, std::string title);
CommandResult<Json> favorite_history_item(HistoryStatePtr state, std::string id, bool favorite);
CommandResult<Unit> delete_history_item(HistoryStatePtr state, std::string id, bool delete_file);
CommandResult<Json> delete_history_items(HistoryStatePtr state,
                                         std::vector<velmora::history::arguments::HistoryDeleteRequest> requests);
// Presents the item's editor window, the quick editor showing its recording,
// or a new history editor window. Main thread: the recording windows live there.
CommandResult<Unit> reedit_history_item(HistoryStatePtr state, std::string id);
CommandResult<Json> prepare_history_screenshot_edit(CallingWindow window, HistoryStatePtr state, std::string id);

// The shell calls this with the label of every destroyed window.
void handle_history_editor_destroyed(velmora::history::HistoryState& state, std::string_view label);

inline constexpr std::string_view kEditorLabelPrefix = "history-editor-";

}  // namespace velmora::history::commands

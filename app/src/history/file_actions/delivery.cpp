/*
 * Checks and carries out the metadata and preview actions on history items, and supplies the
 * checks that drags use. Each action turns an id into an item through delivery_item, which also
 * tests the media path, and only then touches the file or the shell. The two metadata commands
 * share one lock, held from before the lookup until the attributes are read or written. The
 * preview takes no lock and waits for the main thread's reply instead.
 */
#include "history/file_actions/delivery.h"
#include "shell/native_texts.h"

#include <mutex>
#include <unordered_set>

#include "commands/app_state.h"
#include "core/uuid.h"
#include "history/commands.h"
#include "history/file_actions/linux/xattr_file.h"
#include "history/file_actions/metadata.h"
#include "history/file_actions/metadata_rules.h"
#include "shell/file_action_shell.h"
#include "shell/main_thread_reply.h"
#include "shell/shares/media_checks.h"

namespace velmora::history::file_actions {

using velmora::commands::FinderMetadata;

namespace {

constexpr std::size_t kMaxDragItems = 50;

// Held for the lookup, the open and all attribute work of one metadata
// command; taken without waiting.
std::mutex metadata_lock;

// Expects the caller to hold metadata_lock. The file is opened once and read through that handle.
CommandResult<velmora::commands::FinderMetadata> read_item_metadata(velmora::commands::AppState& state, const std::string& id) {
  auto item = delivery_item(state, id);
  if (!item) return std::unexpected(item.error());
  auto file = metadata_file(item->media_path);
  if (!file) return std::unexpected(unavailable());
  return read_metadata(*file);
}

// Accepts the 8-4-4-4-12 layout only: 36 characters with hyphens at 8, 13, 18 and 23 and hex
// digits elsewhere. Braces or a form without hyphens are refused.
bool is_hyphenated_uuid(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    char c = id[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hyphen ? c != '-' : !hex) return false;
  }
  return true;
}

}  // namespace

// Every call looks the item up and checks its path again, so callers should use the item it
// returns rather than one kept from earlier.
CommandResult<history::types::HistoryItem> delivery_item(velmora::commands::AppState& state, std::string_view id) {
  auto library = state.history.get();
  if (!library) {
    return std::unexpected(
        bridge::CommandError(bridge::PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
  }
  auto item = history::commands::available_item(*library, id);
  if (!item) return std::unexpected(item.error());
  if (!shell::shares::validate_share_media_path(item->media_path)) return std::unexpected(unavailable());
  return item;
}

// The count is tested first, so the loop handles at most 50 ids. Nothing is looked up here; a
// well-formed id may still be unknown.
CommandResult<void> validate_drag_ids(const std::vector<std::string>& ids) {
  if (ids.empty() || ids.size() > kMaxDragItems) return std::unexpected(unavailable());
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    if (!is_hyphenated_uuid(id)) return std::unexpected(unavailable());
    // Lowercased only for the comparison, so ids that differ just in letter case count as repeats.
    // The caller's list is unchanged.
    std::string lower = id;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!seen.insert(std::move(lower)).second) return std::unexpected(unavailable());
  }
  return {};
}

CommandResult<FinderMetadata> history_finder_metadata(bridge::CallingWindow window, bridge::AppStatePtr state,
                                                      std::string id) {
  if (window.label != "history") return std::unexpected(unavailable());
  // try_to_lock makes a second command fail at once instead of holding its thread while file work
  // goes on.
  std::unique_lock lock(metadata_lock, std::try_to_lock);
  if (!lock.owns_lock()) return std::unexpected(unavailable());
  return read_item_metadata(*state, id);
}

CommandResult<bridge::Unit> update_history_finder_metadata(bridge::CallingWindow window, bridge::AppStatePtr state,
                                                             std::string id, FinderMetadata metadata) {
  // The new values are checked before the lock and the lookup, so bad input never reaches the
  // file.
  if (window.label != "history" || !metadata_is_valid(metadata)) return std::unexpected(unavailable());
  std::unique_lock lock(metadata_lock, std::try_to_lock);
  if (!lock.owns_lock()) return std::unexpected(unavailable());
  auto item = delivery_item(*state, id);
  if (!item) return std::unexpected(item.error());
  auto file = metadata_file(item->media_path);
  if (!file) return std::unexpected(unavailable());
  if (auto written = write_metadata(*file, metadata); !written) return std::unexpected(written.error());
  return bridge::Unit{};
}

// The item and shell live in the coroutine frame, so the lambda's references to them stay valid
// while it waits.
asio::awaitable<CommandResult<bridge::Unit>> quick_look_item(bridge::AppStatePtr state, std::string id) {
  auto item = delivery_item(*state, id);
  if (!item) co_return std::unexpected(item.error());
  auto shell = state->desktop();
  shell::PreviewTexts texts;
  if (auto settings = state->settings.get()) {
    const auto& strings = shell::preview_strings(settings->language);
    // Copied into owned strings because the texts outlive the settings, which go out of scope
    // here. Without settings the texts stay at their defaults.
    texts = {std::string(strings.title), std::string(strings.play), std::string(strings.pause)};
  }
  // No time-out: the main thread either shows the window or drops the task.
  auto shown = co_await shell::await_main_reply<bool>(
      [&](shell::ReplyTo<bool> reply) { auto* actions = shell::file_actions_of(shell);
        return actions != nullptr && actions->show_quick_look(item->media_path, std::move(texts), std::move(reply)); },
      core::async::Clock::duration::max());
  // The end state is tested first, since only an answered reply has a value to read. An answer of
  // false also counts as unavailable.
  if (shown.end != shell::ReplyEnd::answered || !*shown.value) co_return std::unexpected(unavailable());
  co_return bridge::Unit{};
}

}  // namespace velmora::history::file_actions

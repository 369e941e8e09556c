#pragma once
// The tray's submenu of recent history items (the five newest entries whose
// files are present, each with copy, edit again, show in file manager and
// preview), the routing of a chosen entry, and the failure dialog of actions
// started outside any window.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "settings/app_settings.h"
#include "shell/tray.h"

namespace velmora::history {
struct HistoryState;
}

namespace velmora::history::recent {

struct Labels {
  std::string_view submenu_title;
  std::string_view empty_entry;
  std::string_view copy;
  std::string_view edit_again;
  std::string_view show_in_file_manager;
  std::string_view quick_look;
  std::string_view failure_message;
};

// 0 English, 1 Simplified Chinese, 2 Japanese, 3 French, 4 Spanish.
inline constexpr std::size_t kLanguageCount = 5;

// The language index of a `language` setting; "system" follows the first set,
// non-empty LANGUAGE, LC_ALL, LC_MESSAGES or LANG.
std::size_t language_index(settings::Language language);
const Labels& labels(settings::Language language);

inline constexpr std::size_t kRecentEntries = 5;
inline constexpr std::size_t kTitleCharacters = 48;

// The entry title: at most 48 characters (Unicode scalar values), longer ones
// cut with "…".
std::string entry_title(std::string_view title);

// The submenu, built from one query of the newest 100 entries; a failed query
// reads as an empty history. Blocking (the database).
shell::TrayMenuItem refresh(velmora::history::HistoryState& state, settings::Language language);

// True for every "recent:" id; a well-formed action runs as a task on
// `executor` and its failure shows the failure dialog. Never blocks.
bool dispatch(std::shared_ptr<velmora::history::HistoryState> state, const asio::any_io_executor& executor, std::string_view id);

// The non-blocking error dialog "Velmora" with the failure message of the
// current language; the settings' defaults when they cannot be read.
void report_failure(velmora::history::HistoryState& state);

// Keeps the tray's menu: the shell's own entries with the recent-items submenu
// at `position`, rebuilt by `rebuild` (the "history-updated" listener calls
// it). Chosen ids that are not recent ids go to `own_handler`.
class RecentItemsMenu {
 public:
  RecentItemsMenu(shell::Tray& tray, std::shared_ptr<velmora::history::HistoryState> state, asio::any_io_executor executor,
                  std::vector<shell::TrayMenuItem> own_items, std::size_t position,
                  std::function<void(const std::string&)> own_handler);
  // Main thread.
  void rebuild(settings::Language language);

 private:
  shell::Tray& tray_;
  std::shared_ptr<velmora::history::HistoryState> state_;
  asio::any_io_executor executor_;
  std::vector<shell::TrayMenuItem> own_items_;
  std::size_t position_;
};

}  // namespace velmora::history::recent

/*
 * Builds the tray's submenu of recent history items and runs what is chosen in it. rebuild inserts
 * the submenu made by refresh among the owner's items and sets the whole menu on the tray. Entry
 * ids are "recent:", an action, a colon and the item's id; a choice comes back through the tray
 * handler to dispatch, which splits the id and starts run_action on the executor. A failed action
 * ends in report_failure, and ids without the prefix go to the owner's handler.
 */
#include "history/recent.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "commands/app_state.h"
#include "history/commands.h"
#include "history/file_actions/delivery.h"
#include "history/types.h"
#include "shell/main_thread_answer.h"

namespace velmora::history::recent {

namespace {

using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;

// The order of the rows must match the numbers returned by language_index and index_of_hint.
constexpr std::array<Labels, kLanguageCount> kLabels{{
    {"Recent Items", "No recent items", "Copy", "Edit Again", "Show in File Manager", "Quick Look",
     "This action could not be completed. Open History to retry."},
    {"最近项目", "暂无最近项目", "复制", "重新编辑", "在文件管理器中显示", "快速预览", "操作未完成，请打开历史记录重试。"},
    {"最近の項目", "最近の項目はありません", "コピー", "再編集", "ファイルマネージャで表示", "クイックルック",
     "操作を完了できませんでした。履歴を開いて再試行してください。"},
    {"Éléments récents", "Aucun élément récent", "Copier", "Modifier à nouveau",
     "Afficher dans le gestionnaire de fichiers", "Coup d’œil", "Action impossible. Ouvrez l’historique pour réessayer."},
    {"Elementos recientes", "No hay elementos recientes", "Copiar", "Editar de nuevo", "Mostrar en el gestor de archivos",
     "Vista rápida", "No se pudo completar la acción. Abre el historial para reintentar."},
}};

// Only the first two letters count, in either case: "fr_FR.UTF-8" gives 3. Short values such as
// "C" and other languages give 0, English.
std::size_t index_of_hint(std::string_view hint) {
  if (hint.size() < 2) return 0;
  std::string two{static_cast<char>(std::tolower(static_cast<unsigned char>(hint[0]))),
                  static_cast<char>(std::tolower(static_cast<unsigned char>(hint[1])))};
  if (two == "zh") return 1;
  if (two == "ja") return 2;
  if (two == "fr") return 3;
  if (two == "es") return 4;
  return 0;
}

// Screenshots need a PNG or JPEG file; any other kind needs an MP4 that still has both its source
// session and its edit project.
bool edit_again_enabled(const HistoryItem& item) {
  if (item.kind == HistoryKind::screenshot)
    return item.mime_type == HistoryMimeType::png || item.mime_type == HistoryMimeType::jpeg;
  return item.mime_type == HistoryMimeType::mp4 && item.source_session_id && item.edit_project_path;
}

// The number of bytes of the first `count` scalar values of UTF-8 text.
std::size_t prefix_bytes(std::string_view text, std::size_t count, bool& longer) {
  std::size_t i = 0, seen = 0;
  while (i < text.size() && seen < count) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence, so a cut never falls inside a well-formed
    // character: 0xC3 starts two bytes, 0xE6 three.
    i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++seen;
  }
  // A sequence cut off at the end of the text can carry `i` past it.
  if (i > text.size()) i = text.size();
  longer = i < text.size();
  return i;
}

using Outcome = std::expected<velmora::bridge::Unit, velmora::bridge::CommandError>;

// Made outside the coroutine: g++ 12 mishandles lambdas with captures made
// inside coroutines.
std::function<Outcome()> reedit_job(std::shared_ptr<velmora::commands::AppState> state, std::string id) {
  // The job owns its copies of the state and the id, so it does not depend on the caller's
  // variables when it runs.
  return [state = std::move(state), id = std::move(id)] { return history::commands::reedit_history_item(state, id); };
}

// The parameters are taken by value because the coroutine is detached and outlives the call to
// dispatch. An unknown action leaves the outcome a success and does nothing.
asio::awaitable<void> run_action(std::shared_ptr<velmora::commands::AppState> state, std::string action, std::string id) {
  std::expected<velmora::bridge::Unit, velmora::bridge::CommandError> outcome = velmora::bridge::Unit{};
  if (action == "copy") {
    outcome = co_await history::commands::copy_history_item(state, id);
  } else if (action == "edit") {
    // The editor windows are the main thread's; the tray's task waits for it.
    auto reedited = co_await velmora::shell::answer_on_main(state->desktop(), reedit_job(state, id));
    // Two layers of failure: no answer from the main thread becomes not_available_yet, otherwise
    // the job's own outcome counts.
    outcome = reedited ? std::move(*reedited) : std::unexpected(velmora::bridge::not_available_yet());
  } else if (action == "reveal") {
    outcome = history::commands::reveal_history_item(state, id);
  } else if (action == "preview") {
    outcome = co_await history::file_actions::quick_look_item(state, id);
  }
  if (!outcome) report_failure(*state);
}

}  // namespace

std::size_t language_index(settings::Language language) {
  switch (language) {
    case settings::Language::en: return 0;
    case settings::Language::zhCN: return 1;
    case settings::Language::ja: return 2;
    case settings::Language::fr: return 3;
    case settings::Language::es: return 4;
    case settings::Language::system: break;
  }
  // The first variable that is set and not empty decides alone: with LANGUAGE=de and LANG=fr_FR
  // the result is English, not French.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return index_of_hint(value);
  }
  return 0;
}

const Labels& labels(settings::Language language) { return kLabels[language_index(language)]; }

std::string entry_title(std::string_view title) {
  bool longer = false;
  std::size_t bytes = prefix_bytes(title, kTitleCharacters, longer);
  if (!longer) return std::string(title);
  // The ellipsis comes on top of the kTitleCharacters that are kept.
  return std::string(title.substr(0, bytes)) + "…";
}

shell::TrayMenuItem refresh(velmora::commands::AppState& state, settings::Language language) {
  const Labels& text = labels(language);
  shell::TrayMenuItem submenu{"", std::string(text.submenu_title), true, {}};
  std::vector<HistoryItem> kept;
  // Without an installed library, or when the query fails, `kept` stays empty and the menu shows
  // its placeholder.
  if (auto library = state.history.get()) {
    types::HistoryQuery query;
    // More items are asked for than are shown, because those whose file is missing are skipped;
    // the loop stops at kRecentEntries.
    query.limit = 100;
    if (auto page = library->database().query(query)) {
      for (auto& item : page->items) {
        if (item.missing) continue;
        kept.push_back(std::move(item));
        if (kept.size() == kRecentEntries) break;
      }
    }
  }
  for (const HistoryItem& item : kept) {
    auto id_of = [&](std::string_view action) { return "recent:" + std::string(action) + ":" + item.id; };
    submenu.children.push_back(shell::TrayMenuItem{
        "",
        entry_title(item.title),
        true,
        {
            {id_of("copy"), std::string(text.copy), true, {}},
            {id_of("edit"), std::string(text.edit_again), edit_again_enabled(item), {}},
            {id_of("reveal"), std::string(text.show_in_file_manager), true, {}},
            {id_of("preview"), std::string(text.quick_look), true, {}},
        }});
  }
  // The placeholder is disabled, and its id has no second colon, so dispatch would ignore it.
  if (submenu.children.empty()) submenu.children.push_back({"recent:empty", std::string(text.empty_entry), false, {}});
  return submenu;
}

// True means that the id belongs to this menu, not that an action ran: a malformed id is swallowed
// here so that it does not reach the owner's handler. The action's result is not reported back.
bool dispatch(std::shared_ptr<velmora::commands::AppState> state, const asio::any_io_executor& executor, std::string_view id) {
  constexpr std::string_view prefix = "recent:";
  if (!id.starts_with(prefix)) return false;
  std::string_view rest = id.substr(prefix.size());
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return true;
  std::string action(rest.substr(0, colon));
  std::string item_id(rest.substr(colon + 1));
  if (!types::parse_uuid_text(item_id)) return true;
  asio::co_spawn(executor, run_action(std::move(state), std::move(action), std::move(item_id)), asio::detached);
  return true;
}

void report_failure(velmora::commands::AppState& state) {
  auto current = state.settings.get();
  // Without loaded settings the default language of AppSettings is used.
  settings::Language language = current ? current->language : settings::AppSettings{}.language;
  if (auto shell = state.desktop()) shell->show_error_dialog("Velmora", std::string(labels(language).failure_message));
}

// `position` is clamped so that the later insert stays in range. The clamp reads the member
// own_items_, as the parameter has been moved from, so own_items_ must be declared before
// position_. The tray's menu is not set until rebuild is called.
RecentItemsMenu::RecentItemsMenu(shell::Tray& tray, std::shared_ptr<velmora::commands::AppState> state,
                                 asio::any_io_executor executor, std::vector<shell::TrayMenuItem> own_items,
                                 std::size_t position, std::function<void(const std::string&)> own_handler)
    : tray_(tray),
      state_(std::move(state)),
      executor_(std::move(executor)),
      own_items_(std::move(own_items)),
      position_(std::min(position, own_items_.size())) {
  // The handler captures copies and not `this`, so it does not depend on the lifetime of this
  // object.
  tray_.on_item_chosen([state = state_, executor = executor_, own = std::move(own_handler)](const std::string& id) {
    if (!dispatch(state, executor, id) && own) own(id);
  });
}

void RecentItemsMenu::rebuild(settings::Language language) {
  // Works on a copy, so repeated rebuilds replace the submenu instead of adding another.
  std::vector<shell::TrayMenuItem> items = own_items_;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(position_), refresh(*state_, language));
  tray_.set_menu(items);
}

}  // namespace velmora::history::recent

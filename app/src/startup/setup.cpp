#include "startup/setup.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "commands/app_state.h"
#include "core/log.h"
#include "history/service.h"
#include "settings/settings_store.h"
#include "shortcuts/shortcut_registry.h"
#include "startup/start_flags.h"

namespace velmora::startup {
namespace {

namespace fs = std::filesystem;

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  auto elapsed = std::chrono::steady_clock::now() - since;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

const char* message(SetupError error) {
  switch (error) {
    case SetupError::sessions_unavailable: return "The screenshot sessions folder could not be prepared.";
    case SetupError::settings_unavailable: return "The settings could not be read or written.";
    case SetupError::history_unavailable: return "The capture history could not be opened.";
  }
  return "Start-up failed.";
}

std::expected<SetupOutcome, SetupError> run_setup(const SetupInput& input, const SetupServices& services) {
  auto state = std::make_shared<commands::AppState>();

  // Whatever an earlier run left of its screenshot sessions goes; the root is
  // created afresh (a regular file in its place included).
  if (!state->sessions.purge_stale()) return std::unexpected(SetupError::sessions_unavailable);

  const fs::path config(input.folders.config);
  const fs::path recordings = fs::path(input.folders.data) / "recordings";
  const fs::path settings_path = config / "settings.json";

  // Taken before the store exists: the defaults it writes now do not count.
  struct stat metadata {};
  const bool settings_missing = ::stat(settings_path.c_str(), &metadata) != 0;

  auto settings = settings::SettingsStore::load_or_default(config);
  if (!settings) return std::unexpected(SetupError::settings_unavailable);
  std::shared_ptr<settings::SettingsStore> settings_store = std::move(*settings);

  auto history = history::service::HistoryService::new_with_owned_roots(
      (fs::path(input.folders.data) / "history").string(), {recordings.string()});
  if (!history) return std::unexpected(SetupError::history_unavailable);

  state->settings = state::SettingsStore(settings_store);
  state->history.install(std::make_shared<history::service::HistoryService>(std::move(*history)));
  services.bridge.states.register_state(state);
  services.bridge.states.register_requests(std::make_shared<state::PermissionRequests>());

  // Until the desktop's key grabs are plugged in, a configuration that
  // normalises counts as registered.
  bool shortcuts_ok = false;
  if (auto current = settings_store->get()) {
    shortcuts::StandInShortcutRegistry registry;
    shortcuts_ok = registry.replace_all(*current).has_value();
  }
  state->shortcuts_ready.store(shortcuts_ok);

  // No window to work in yet: the application starts as an accessory of the tray.
  services.dock.update_activation_policy();

  state->metrics.push(state::MetricEvent{elapsed_ms(input.started), std::nullopt, std::nullopt, std::nullopt,
                                         state::MetricOperation::cold_start_to_tray});

  SetupOutcome outcome{state, settings_missing, shortcuts_ok, false};
  if (show_coordinator_at_start(input.show_coordinator_flag, shortcuts_ok, settings_missing)) {
    // The starts that need the coordinator are the ones where the user must see
    // something (first start, a shortcut that failed): a window that cannot be
    // shown is reported, and the application keeps running rather than vanish.
    if (auto shown = services.openers.show_coordinator_window(); shown) {
      outcome.coordinator_shown = true;
    } else {
      std::fprintf(stderr, "velmora: the coordinator window could not be shown: %s\n", shown.error().what.c_str());
    }
  }
  return outcome;
}

}  // namespace velmora::startup

/*
 * Translates between the application's shortcut actions and the portal's string ids. Both
 * directions walk the same key table by index, so an id handed out when binding leads back to its
 * action when the portal reports it.
 */
#include "lifecycle/shortcuts/portal_shortcuts.h"

#include <string>

namespace velmora::lifecycle::shortcuts {

std::expected<std::vector<shell::PortalShortcut>, settings::ShortcutError> portal_shortcuts_for(
    const settings::ShortcutSettings& shortcuts, shell::NativeLanguage language) {
  auto entries = settings::normalized_shortcut_entries(shortcuts);
  if (!entries) return std::unexpected(settings::ShortcutError{settings::ShortcutError::Kind::InvalidConfiguration, {}});
  std::vector<shell::PortalShortcut> out;
  for (std::size_t i = 0; i < settings::kShortcutActionCount; ++i) {
    const auto action = static_cast<settings::ShortcutAction>(i);
    // The trigger starts empty and stays so when the action has no configured accelerator or the
    // accelerator does not parse; the shortcut is still listed, so the result has one element per
    // action.
    shell::PortalShortcut shortcut{std::string(settings::kShortcutActionKeys[i]),
                                   std::string(shell::shortcut_description(language, action)), {}};
    for (const auto& [configured, accelerator] : *entries) {
      if (configured != action) continue;
      if (auto parsed = shell::parse_accelerator(accelerator)) shortcut.preferred_trigger = shell::portal_trigger(*parsed);
    }
    out.push_back(std::move(shortcut));
  }
  return out;
}

// A linear search whose index is the enum value, so the key table must stay in the order of
// ShortcutAction.
std::optional<settings::ShortcutAction> action_of_portal_id(std::string_view id) {
  for (std::size_t i = 0; i < settings::kShortcutActionCount; ++i) {
    if (settings::kShortcutActionKeys[i] == id) return static_cast<settings::ShortcutAction>(i);
  }
  return std::nullopt;
}

}  // namespace velmora::lifecycle::shortcuts

#pragma once
// The shortcut actions as the desktop portal binds them: one shortcut per
// action, named by its settings key, described in the person's language, with
// the configured accelerator as the trigger Velmora would like.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/app_settings.h"
#include "settings/shortcut_registry.h"
#include "shell/native_texts.h"
#include "shell/portal_shortcuts.h"

namespace velmora::lifecycle::shortcuts {

// Every action, in action order; InvalidConfiguration when the configured
// shortcuts do not normalise.
std::expected<std::vector<shell::PortalShortcut>, settings::ShortcutError> portal_shortcuts_for(
    const settings::ShortcutSettings& shortcuts, shell::NativeLanguage language);

// The action a portal shortcut's id names; none for an id Velmora never bound.
std::optional<settings::ShortcutAction> action_of_portal_id(std::string_view id);

}  // namespace velmora::lifecycle::shortcuts

#pragma once
// The accelerator grammar of the global shortcuts: modifiers joined to one key
// by "+", canonical form "Alt+Command+Control+Shift+<Key>" (modifiers that are
// present, in that order).

#include <expected>
#include <string>
#include <string_view>

#include "settings/settings_error.h"

namespace velmora::settings {

// The canonical accelerator, or InvalidShortcut. Nothing is trimmed, and a
// function key keeps its digits as given ("F05" stays "F05").
std::expected<std::string, SettingsError> validate_shortcut(std::string_view text);

// The key combination a canonical accelerator stands for, for comparing two
// accelerators: "Control+F05" and "Control+F5" press the same keys, so both give
// the same identity although their texts differ.
std::string accelerator_identity(std::string_view canonical);

}  // namespace velmora::settings

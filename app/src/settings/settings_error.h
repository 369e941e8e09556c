#pragma once

#include <string_view>

#include "settings/command_error.h"

namespace velmora::settings {

enum class SettingsError {
  InvalidSettings,
  InvalidFileNamePattern,
  InvalidSaveDirectory,
  InvalidShortcut,
  ShortcutConflict,
  StateUnavailable,
  Filesystem,
  Encoding,
  ApplicationMenu,
};

// The lower-case text for logs; users see the command error instead.
std::string_view message(SettingsError error);

CommandError to_command_error(SettingsError error);

}  // namespace velmora::settings

/*
 * Gives each settings error two forms: a specific text for the log and a coarser command error for
 * the user. Errors in the submitted document become settingsInvalid and the remaining ones become
 * internal, so ShortcutConflict gives the former and Encoding the latter.
 */
#include "settings/settings_error.h"

namespace velmora::settings {

std::string_view message(SettingsError error) {
  switch (error) {
    case SettingsError::InvalidSettings: return "settings are invalid";
    case SettingsError::InvalidFileNamePattern: return "the file name pattern is invalid";
    case SettingsError::InvalidSaveDirectory: return "the save directory is invalid";
    case SettingsError::InvalidShortcut: return "the shortcut is invalid";
    case SettingsError::ShortcutConflict: return "two actions use the same shortcut";
    case SettingsError::StateUnavailable: return "settings state is unavailable";
    case SettingsError::Filesystem: return "settings could not be read or written";
    case SettingsError::Encoding: return "settings could not be encoded";
    case SettingsError::ApplicationMenu: return "the native application menu could not be updated";
  }
  // Every enumerator returns above, so only a value outside the enumeration gets here. With no
  // default case, a compiler can warn when a new enumerator lacks a text.
  return "settings are invalid";
}

CommandError to_command_error(SettingsError error) {
  switch (error) {
    case SettingsError::InvalidSettings:
    case SettingsError::InvalidFileNamePattern:
    case SettingsError::InvalidSaveDirectory:
    case SettingsError::InvalidShortcut:
    case SettingsError::ShortcutConflict:
      return {PublicErrorCode::settingsInvalid, "The settings are invalid or contain a shortcut conflict.", true};
    case SettingsError::StateUnavailable:
    case SettingsError::Filesystem:
    case SettingsError::Encoding:
    case SettingsError::ApplicationMenu:
      // These share the internal answer below, which a value outside the enumeration would also
      // get.
      break;
  }
  return {PublicErrorCode::internal, "Velmora could not update its local settings.", true};
}

}  // namespace velmora::settings

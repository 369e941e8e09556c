/*
 * Builds the suggested export name from the settings and the given time. Unreadable settings
 * become one of two command errors; otherwise the pattern yields a bare name, or a full path when
 * a default save folder is set. Both kinds of name pass the same UTF-8 check before they are
 * returned.
 */
#include "editor/commands/default_export_name.h"

#include "capture/session/session_error.h"
#include "core/unicode_text.h"
#include "editor/commands/export_errors.h"

namespace velmora::editor::commands {

namespace {

using velmora::bridge::PublicErrorCode;
using settings::SettingsError;

// Separates errors in the settings' content from failures to reach or store them, which get a
// different message. With no default label, compilers can warn when a new enumerator is not
// handled.
bool document_is_invalid(SettingsError error) {
  switch (error) {
    case SettingsError::InvalidSettings:
    case SettingsError::InvalidFileNamePattern:
    case SettingsError::InvalidSaveDirectory:
    case SettingsError::InvalidShortcut:
    case SettingsError::ShortcutConflict:
      return true;
    case SettingsError::StateUnavailable:
    case SettingsError::Filesystem:
    case SettingsError::Encoding:
    case SettingsError::ApplicationMenu:
      break;
  }
  return false;
}

}  // namespace

std::expected<std::string, CommandError> default_export_name(
    const std::expected<settings::AppSettings, settings::SettingsError>& current, const velmora::capture::session::LocalDateTime& now,
    std::string_view extension) {
  if (!current) {
    if (document_is_invalid(current.error()))
      return std::unexpected(
          CommandError(PublicErrorCode::settings_invalid, "The settings are invalid or contain a shortcut conflict.", true));
    return std::unexpected(CommandError(PublicErrorCode::internal, "Velmora could not update its local settings.", true));
  }
  std::string name;
  if (!current->default_save_directory) {
    // No folder is probed here, so the name may already be taken wherever the user saves.
    name = velmora::capture::session::expand_pattern_stem(now, current->file_name_pattern, 1) + "." + std::string(extension);
  } else {
    auto path = velmora::capture::session::blocking::available_file_path(*current->default_save_directory, current->file_name_pattern,
                                                       now, extension);
    if (!path) return std::unexpected(velmora::capture::session::to_command_error(path.error()));
    name = path->string();
  }
  // File names on POSIX systems are plain bytes, so a path built from the save folder need not be
  // valid text.
  if (!core::unicode_text::is_valid_utf8(name)) return std::unexpected(edit_export_error());
  return name;
}

}  // namespace velmora::editor::commands

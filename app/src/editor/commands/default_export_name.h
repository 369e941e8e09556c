#pragma once
// The name the export dialogs suggest: the user's file-name pattern expanded
// for now, as a bare name, or as the first free path in the default save
// folder when one is set.

#include <expected>
#include <string>
#include <string_view>

#include "bridge/command_error.h"
#include "capture/session/output_naming.h"
#include "settings/app_settings.h"
#include "settings/settings_error.h"

namespace velmora::editor::commands {

// `extension` is "mp4" or "gif". Probes the default folder (blocking, briefly).
std::expected<std::string, velmora::bridge::CommandError> default_export_name(
    const std::expected<settings::AppSettings, settings::SettingsError>& current, const velmora::capture::session::LocalDateTime& now,
    std::string_view extension);

}  // namespace velmora::editor::commands

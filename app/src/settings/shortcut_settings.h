#pragma once
// The eight global shortcuts of the settings document, one optional accelerator
// text per action.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/record_reader.h"
#include "settings/settings_error.h"

namespace velmora::settings {

// The order is fixed: lists of shortcuts are always built in it.
enum class ShortcutAction {
  capture,
  captureText,
  record,
  pauseResumeRecording,
  stopRecording,
  copyLastCapture,
  openHistory,
  repeatLastRegion,
};

inline constexpr std::size_t kShortcutActionCount = 8;

inline constexpr std::array<std::string_view, kShortcutActionCount> kShortcutActionKeys{
    "capture",       "captureText",     "record",      "pauseResumeRecording",
    "stopRecording", "copyLastCapture", "openHistory", "repeatLastRegion",
};

struct ShortcutSettings {
  // Indexed by ShortcutAction; absent means the action has no global shortcut.
  std::array<std::optional<std::string>, kShortcutActionCount> accelerators;

  std::optional<std::string>& operator[](ShortcutAction action) {
    return accelerators[static_cast<std::size_t>(action)];
  }
  const std::optional<std::string>& operator[](ShortcutAction action) const {
    return accelerators[static_cast<std::size_t>(action)];
  }

  static ShortcutSettings defaults();

  // Every key optional (missing and null are absent); or an array of eight
  // values, or seven with the last left off. The grammar is not checked here.
  static Result<ShortcutSettings> from_json(const Json& value, std::string_view path);
  Json to_json() const;

  bool operator==(const ShortcutSettings&) const = default;
};

using ShortcutEntry = std::pair<ShortcutAction, std::string>;

// The configured shortcuts in canonical form, in action order, skipping absent
// ones: InvalidShortcut for the first text the grammar refuses, ShortcutConflict
// when two actions press the same keys.
std::expected<std::vector<ShortcutEntry>, SettingsError> normalized_shortcut_entries(
    const ShortcutSettings& shortcuts);

}  // namespace velmora::settings

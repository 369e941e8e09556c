/*
 * Converts the shortcut settings between JSON and an array of optional texts, and turns that array
 * into a list ready for use. The array index ties everything together: it is at once the action's
 * enum value, its place in the key names and its member rule. Reading stores a text without
 * judging its grammar, so a bad or doubled shortcut comes to light only in
 * normalized_shortcut_entries.
 */
#include "settings/shortcut_settings.h"

#include <set>

#include "settings/accelerator.h"

namespace velmora::settings {

namespace {

// Built at compile time from the key names, so the rules follow their order. The second column
// differs only at index 7: an array may stop after seven values, but not after six.
constexpr std::array<MemberRule, kShortcutActionCount> kRules = [] {
  std::array<MemberRule, kShortcutActionCount> rules{};
  for (std::size_t i = 0; i < kShortcutActionCount; ++i) {
    rules[i] = MemberRule{kShortcutActionKeys[i], WhenAbsent::allowed,
                          i + 1 == kShortcutActionCount ? WhenAbsent::allowed : WhenAbsent::refused};
  }
  return rules;
}();

}  // namespace

// captureText is not set here, so it starts without a shortcut.
ShortcutSettings ShortcutSettings::defaults() {
  ShortcutSettings shortcuts;
  shortcuts[ShortcutAction::capture] = "Control+Shift+A";
  shortcuts[ShortcutAction::record] = "Control+Shift+R";
  shortcuts[ShortcutAction::pauseResumeRecording] = "Control+Shift+P";
  shortcuts[ShortcutAction::stopRecording] = "Control+Shift+S";
  shortcuts[ShortcutAction::copyLastCapture] = "Control+Shift+C";
  shortcuts[ShortcutAction::openHistory] = "Control+Shift+H";
  shortcuts[ShortcutAction::repeatLastRegion] = "Control+Shift+G";
  return shortcuts;
}

Result<ShortcutSettings> ShortcutSettings::from_json(const Json& value, std::string_view path) {
  ShortcutSettings shortcuts;
  auto present = read_members(value, path, kRules, [&](std::size_t index, const Json& member, const std::string& at) {
    return assign(shortcuts.accelerators[index], read_optional<std::string>(member, at));
  });
  if (!present) return std::unexpected(present.error());
  return shortcuts;
}

Json ShortcutSettings::to_json() const {
  Json out = Json::object();
  for (std::size_t i = 0; i < kShortcutActionCount; ++i) {
    // An absent shortcut is written as null rather than left out; from_json reads null back as
    // absent.
    out[std::string(kShortcutActionKeys[i])] = accelerators[i] ? Json(*accelerators[i]) : Json(nullptr);
  }
  return out;
}

std::expected<std::vector<ShortcutEntry>, SettingsError> normalized_shortcut_entries(
    const ShortcutSettings& shortcuts) {
  std::vector<ShortcutEntry> entries;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < kShortcutActionCount; ++i) {
    const auto& text = shortcuts.accelerators[i];
    if (!text) continue;
    auto canonical = validate_shortcut(*text);
    if (!canonical) return std::unexpected(canonical.error());
    // The set compares identities, while the entry keeps the canonical text. The error comes at
    // the later action of a clashing pair, and no partial list is returned.
    if (!seen.insert(accelerator_identity(*canonical)).second) {
      return std::unexpected(SettingsError::ShortcutConflict);
    }
    entries.emplace_back(static_cast<ShortcutAction>(i), std::move(*canonical));
  }
  return entries;
}

}  // namespace velmora::settings

#pragma once
// Which key presses may become a recorded shortcut, and the names they carry.
// Keys are identified by their position on a PC keyboard (the evdev code, that
// is the X keycode minus 8), never by the character that the layout gives them,
// so a shortcut reads the same under every layout.
//
// Ordinary typing must never reach the file: a printable key counts only
// together with Control, Option (Alt) or Command (Super); Shift alone is typing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::native::recording {

// The modifier state of one key press.
struct KeyModifiers {
  bool control = false;
  bool option = false;   // Alt (Mod1)
  bool shift = false;
  bool command = false;  // Super (Mod4)
  bool operator==(const KeyModifiers&) const = default;
};

struct ShortcutKeyName {
  std::uint16_t code;
  std::string_view name;
};

namespace InteractionShortcutPrivacy {

inline constexpr std::string_view kModifierNames[] = {"Control", "Option", "Shift", "Command"};

// Allowed without a modifier.
extern const ShortcutKeyName navigation_keys[15];
extern const ShortcutKeyName function_keys[20];
// Only with Control, Option or Command.
extern const ShortcutKeyName printable_keys[47];

// 1 to 5 names: distinct modifier names, then a key of one of the tables.
bool is_valid(const std::vector<std::string>& keys);

// The names of a key press that is a shortcut, modifiers first in the fixed
// order; nothing for a repeat, while secure input is on, for a key outside the
// tables, or for a printable key without Control, Option or Command.
std::optional<std::vector<std::string>> keys(std::uint16_t key_code, const KeyModifiers& modifiers, bool is_repeat,
                                             bool secure_input);

std::optional<std::string_view> key_label(std::uint16_t key_code);
bool is_navigation_or_function_key(std::uint16_t key_code);

}  // namespace InteractionShortcutPrivacy
}  // namespace velmora::native::recording

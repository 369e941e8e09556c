/*
 * Turns a key press into the list of names recorded for a shortcut, or into nothing when it could
 * be ordinary typing. keys() works from the key code and modifier state, while is_valid() checks a
 * finished list by its names alone. Both read the same three tables and apply the same modifier
 * rule, so whatever keys() returns passes is_valid(); a change to one has to be matched in the
 * other. No state is kept between calls.
 */
#include "recording/interaction_shortcut_privacy.h"

#include <algorithm>
#include <span>

namespace velmora::native::recording::InteractionShortcutPrivacy {

// No code or name occurs twice across the three tables, so the order in which they are searched
// does not affect the result.
const ShortcutKeyName navigation_keys[15] = {
    {28, "Return"},  {96, "Enter"}, {15, "Tab"},     {57, "Space"},     {14, "Delete"},
    {1, "Escape"},   {102, "Home"}, {104, "Page Up"}, {111, "Forward Delete"}, {107, "End"},
    {109, "Page Down"}, {105, "Left"}, {106, "Right"}, {108, "Down"}, {103, "Up"},
};

// The codes are not contiguous: F10 is 68 but F11 is 87, and F13 starts at 183, so a code cannot
// be computed from the key's number.
const ShortcutKeyName function_keys[20] = {
    {59, "F1"},   {60, "F2"},   {61, "F3"},   {62, "F4"},   {63, "F5"},   {64, "F6"},   {65, "F7"},
    {66, "F8"},   {67, "F9"},   {68, "F10"},  {87, "F11"},  {88, "F12"},  {183, "F13"}, {184, "F14"},
    {185, "F15"}, {186, "F16"}, {187, "F17"}, {188, "F18"}, {189, "F19"}, {190, "F20"},
};

// The typing block of a US layout, in evdev order.
const ShortcutKeyName printable_keys[47] = {
    {2, "1"},   {3, "2"},   {4, "3"},   {5, "4"},   {6, "5"},   {7, "6"},   {8, "7"},   {9, "8"},
    {10, "9"},  {11, "0"},  {12, "-"},  {13, "="},  {16, "Q"},  {17, "W"},  {18, "E"},  {19, "R"},
    {20, "T"},  {21, "Y"},  {22, "U"},  {23, "I"},  {24, "O"},  {25, "P"},  {26, "["},  {27, "]"},
    {30, "A"},  {31, "S"},  {32, "D"},  {33, "F"},  {34, "G"},  {35, "H"},  {36, "J"},  {37, "K"},
    {38, "L"},  {39, ";"},  {40, "'"},  {41, "`"},  {43, "\\"}, {44, "Z"},  {45, "X"},  {46, "C"},
    {47, "V"},  {48, "B"},  {49, "N"},  {50, "M"},  {51, ","},  {52, "."},  {53, "/"},
};

namespace {

std::optional<std::string_view> name_in(std::span<const ShortcutKeyName> table, std::uint16_t code) {
  for (const auto& key : table)
    if (key.code == code) return key.name;
  return std::nullopt;
}

bool has_name(std::span<const ShortcutKeyName> table, std::string_view name) {
  return std::ranges::any_of(table, [&](const ShortcutKeyName& key) { return key.name == name; });
}

bool is_modifier_name(std::string_view name) {
  return std::ranges::find(kModifierNames, name) != std::end(kModifierNames);
}

}  // namespace

bool is_valid(const std::vector<std::string>& keys) {
  // Five is all four modifiers plus one key. The empty test also protects back() and the size() -
  // 1 below.
  if (keys.empty() || keys.size() > 5) return false;
  const std::string& key = keys.back();
  const std::span<const std::string> modifiers(keys.data(), keys.size() - 1);
  // Each modifier is looked up among those after it, so Control, Shift, Control, C fails at the
  // first entry. Their order is not checked.
  for (std::size_t i = 0; i < modifiers.size(); ++i) {
    if (!is_modifier_name(modifiers[i])) return false;
    if (std::find(modifiers.begin() + static_cast<std::ptrdiff_t>(i) + 1, modifiers.end(), modifiers[i]) !=
        modifiers.end())
      return false;
  }
  if (has_name(navigation_keys, key) || has_name(function_keys, key)) return true;
  if (!has_name(printable_keys, key)) return false;
  // Shift, A fails and Control, Shift, A passes; A alone fails too, as any_of over no modifiers is
  // false.
  return std::ranges::any_of(modifiers, [](const std::string& m) { return m != "Shift"; });
}

std::optional<std::string_view> key_label(std::uint16_t key_code) {
  if (auto name = name_in(navigation_keys, key_code)) return name;
  if (auto name = name_in(function_keys, key_code)) return name;
  return name_in(printable_keys, key_code);
}

bool is_navigation_or_function_key(std::uint16_t key_code) {
  return name_in(navigation_keys, key_code) || name_in(function_keys, key_code);
}

std::optional<std::vector<std::string>> keys(std::uint16_t key_code, const KeyModifiers& modifiers, bool is_repeat,
                                             bool secure_input) {
  if (is_repeat || secure_input) return std::nullopt;
  const auto label = key_label(key_code);
  if (!label) return std::nullopt;
  const bool commanding = modifiers.control || modifiers.option || modifiers.command;
  // Code 30 with Shift gives nothing, while code 105 with Shift gives Shift, Left.
  if (!commanding && !is_navigation_or_function_key(key_code)) return std::nullopt;
  std::vector<std::string> names;
  if (modifiers.control) names.emplace_back("Control");
  if (modifiers.option) names.emplace_back("Option");
  if (modifiers.shift) names.emplace_back("Shift");
  if (modifiers.command) names.emplace_back("Command");
  names.emplace_back(*label);
  return names;
}

}  // namespace velmora::native::recording::InteractionShortcutPrivacy

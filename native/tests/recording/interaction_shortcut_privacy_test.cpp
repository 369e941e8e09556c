/*
 * Checks the rule that keeps ordinary typing out of the recorded shortcuts. One part judges a list
 * of key names, one checks the tables that give key codes their names, and one turns key presses
 * into such lists. The parts meet in the last test: a list made from a press must also pass the
 * judge.
 */
#include "recording/interaction_shortcut_privacy.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

namespace velmora::native::recording {
namespace {

using Keys = std::vector<std::string>;

// A list is modifiers, without repeats and in free order, then exactly one known key. Command,
// Control or Option lets a printable key through and Shift alone does not, while Escape and F5
// need no modifier.
TEST(InteractionShortcutPrivacy, AcceptsOnlyShortcutsThatCannotBeTyping) {
  const std::pair<Keys, bool> cases[] = {
      {{"Command", "Shift", "A"}, true},
      {{"Shift", "Command", "4"}, true},
      {{"Control", "Option", "Shift", "Command", "/"}, true},
      {{"Escape"}, true},
      {{"F5"}, true},
      {{"Shift", "Left"}, true},
      {{"Option", "`"}, true},
      {{"Shift", "A"}, false},
      {{"A"}, false},
      {{"Command", "Command", "A"}, false},
      {{"Alt", "A"}, false},
      {{"Control", "Option", "Shift", "Command", "Tab", "A"}, false},
      {{}, false},
      {{"Command", "Return", "A"}, false},
      {{"Command", "Shift"}, false},
      {{"Command", "a"}, false},
      {{"Command", "F21"}, false},
  };
  for (const auto& [keys, accepted] : cases) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    EXPECT_EQ(InteractionShortcutPrivacy::is_valid(keys), accepted);
  }
}

TEST(InteractionShortcutPrivacy, TablesShareNoCodeOrName) {
  std::set<std::uint16_t> codes;
  std::set<std::string_view> names;
  std::size_t total = 0;
  for (const auto& table : {std::span<const ShortcutKeyName>(InteractionShortcutPrivacy::navigation_keys),
                            std::span<const ShortcutKeyName>(InteractionShortcutPrivacy::function_keys),
                            std::span<const ShortcutKeyName>(InteractionShortcutPrivacy::printable_keys)})
    for (const auto& key : table) {
      codes.insert(key.code);
      names.insert(key.name);
      ++total;
    }
  // A set drops repeats, so sizes equal to the total show that no code or name comes twice, within
  // a table or between tables.
  EXPECT_EQ(total, 82u);
  EXPECT_EQ(codes.size(), total);
  EXPECT_EQ(names.size(), total);
}

// The name comes from the key's place, so code 5 is "4" even with Shift held. Modifiers come out
// in the order Control, Option, Shift, Command.
TEST(InteractionShortcutPrivacy, NamesKeyPressesByPosition) {
  struct Case {
    std::uint16_t code;
    KeyModifiers modifiers;
    // Either flag turns away a press that would pass without it, such as a repeated Escape.
    bool repeat = false;
    bool secure = false;
    std::optional<Keys> keys;
  };
  const KeyModifiers none;
  const Case cases[] = {
      {5, {.shift = true, .command = true}, false, false, Keys{"Shift", "Command", "4"}},
      {5, {.control = true, .shift = true}, false, false, Keys{"Control", "Shift", "4"}},
      {1, none, false, false, Keys{"Escape"}},
      {105, {.control = true, .option = true}, false, false, Keys{"Control", "Option", "Left"}},
      {30, {.option = true}, false, false, Keys{"Option", "A"}},
      {190, none, false, false, Keys{"F20"}},
      {14, none, false, false, Keys{"Delete"}},
      {111, none, false, false, Keys{"Forward Delete"}},
      {96, none, false, false, Keys{"Enter"}},
      {43, {.command = true}, false, false, Keys{"Command", "\\"}},
      {30, {.shift = true}, false, false, std::nullopt},
      {30, none, false, false, std::nullopt},
      {1, none, true, false, std::nullopt},
      {46, {.control = true}, false, true, std::nullopt},
      {29, {.control = true}, false, false, std::nullopt},  // Control itself
      {86, {.control = true}, false, false, std::nullopt},  // the ISO key left of Z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto keys = InteractionShortcutPrivacy::keys(c.code, c.modifiers, c.repeat, c.secure);
    EXPECT_EQ(keys, c.keys);
    if (keys) {
      EXPECT_TRUE(InteractionShortcutPrivacy::is_valid(*keys));
    }
  }
}

}  // namespace
}  // namespace velmora::native::recording

/*
 * Checks keyboard shortcuts at three levels: the text of one shortcut, a whole set of them, and
 * the set as JSON. Reading JSON keeps the texts as they were written; the grammar is applied
 * later, by validate_shortcut for one text and by normalized_shortcut_entries for a set, which
 * also looks for two actions on the same keys. The tests are mostly tables, with a trace naming
 * the row that failed.
 */
#include <gtest/gtest.h>

#include "settings/accelerator.h"
#include "settings/app_settings.h"
#include "settings/shortcut_settings.h"

namespace velmora::settings {
namespace {

// Modifiers come out as Alt, Command, Control, Shift, whatever order, case or alias they were
// given in, and the key comes last. So shift+option+meta+CTRL+space becomes
// Alt+Command+Control+Shift+Space. A leading zero as in F05 is kept, which matters for finding
// conflicts below.
TEST(ValidateShortcut, GivesTheCanonicalForm) {
  struct Case {
    const char* given;
    const char* canonical;
  } cases[] = {
      {"Control+Shift+A", "Control+Shift+A"},
      {"ctrl+shift+a", "Control+Shift+A"},
      {"Shift+Cmd+4", "Command+Shift+4"},
      {"shift+option+meta+CTRL+space", "Alt+Command+Control+Shift+Space"},
      {"Control+Return", "Control+Enter"},
      {"control+ENTER", "Control+Enter"},
      {"Alt+esc", "Alt+Escape"},
      {"Command+up", "Command+Up"},
      {"Shift+DOWN", "Shift+Down"},
      {"alt+Left", "Alt+Left"},
      {"alt+right", "Alt+Right"},
      {"Control+f12", "Control+F12"},
      {"Control+F05", "Control+F05"},
      {"Control+f1", "Control+F1"},
      {"Control+F24", "Control+F24"},
      {"Control+f", "Control+F"},
      {"command+0", "Command+0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto canonical = validate_shortcut(c.given);
    ASSERT_TRUE(canonical.has_value());
    EXPECT_EQ(*canonical, c.canonical);
    // The canonical form is a fixed point.
    EXPECT_EQ(validate_shortcut(*canonical), *canonical);
  }
}

// A shortcut needs at least one modifier and exactly one key at the end. A modifier may not appear
// twice even under two names, as in Ctrl+Control+A or Cmd+Meta+A. Spaces are not trimmed, function
// keys run from F1 to F24, and Tab and the comma are not accepted as keys.
TEST(ValidateShortcut, RefusesTextsOutsideTheGrammar) {
  const char* cases[] = {
      "A",          "",          "Control+",   "+A",          "Control++A",   "Control + A",  "Ctrl+Control+A",
      "Super+A",    "Control+Shift", "Control+Tab", "Control+,", "Control+F0", "Control+F25", "Control+Fx",
      "Control+F1x", "Control+é", "Cmd+Meta+A",  "Control+A+",   "Control+AB",  " Control+A",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(validate_shortcut(text), std::unexpected(SettingsError::InvalidShortcut));
  }
}

// No action has a shortcut here, unlike ShortcutSettings::defaults(), which sets seven of the
// eight.
const ShortcutSettings none;

// Stores the texts as given, without validation, so the tests can build sets that are invalid or
// not canonical. Actions that are not listed stay without a shortcut.
ShortcutSettings only(std::initializer_list<std::pair<ShortcutAction, const char*>> set) {
  ShortcutSettings shortcuts;
  for (const auto& [action, text] : set) shortcuts[action] = text;
  return shortcuts;
}

// The entries follow the order of the actions, not the order of assignment: captureText comes
// before openHistory although it is given second. The first fault met in that order decides the
// error. With Control+A, Control+Tab and ctrl+a, the invalid second text is met before the third
// can conflict with the first.
TEST(NormalizedShortcutEntries, ListsCanonicalEntriesInActionOrderOrFindsTheFault) {
  using A = ShortcutAction;
  struct Case {
    const char* name;
    ShortcutSettings shortcuts;
    // Holds either the list or the error, so one comparison in the loop covers both outcomes.
    std::expected<std::vector<ShortcutEntry>, SettingsError> expected;
  } cases[] = {
      {"defaults",
       ShortcutSettings::defaults(),
       std::vector<ShortcutEntry>{{A::capture, "Control+Shift+A"},
                                  {A::record, "Control+Shift+R"},
                                  {A::pauseResumeRecording, "Control+Shift+P"},
                                  {A::stopRecording, "Control+Shift+S"},
                                  {A::copyLastCapture, "Control+Shift+C"},
                                  {A::openHistory, "Control+Shift+H"},
                                  {A::repeatLastRegion, "Control+Shift+G"}}},
      {"none", none, std::vector<ShortcutEntry>{}},
      {"canonicalised, order kept",
       only({{A::openHistory, "shift+ctrl+h"}, {A::captureText, "alt+t"}}),
       std::vector<ShortcutEntry>{{A::captureText, "Alt+T"}, {A::openHistory, "Control+Shift+H"}}},
      {"same keys written differently",
       only({{A::capture, "Control+Shift+A"}, {A::record, "shift+ctrl+a"}}),
       std::unexpected(SettingsError::ShortcutConflict)},
      // Both texts press F5; leaving them apart would leave one action dead.
      {"function key with a leading zero",
       only({{A::capture, "Control+F5"}, {A::record, "Control+F05"}}),
       std::unexpected(SettingsError::ShortcutConflict)},
      {"different function keys", only({{A::capture, "Control+F5"}, {A::record, "Control+F15"}}),
       std::vector<ShortcutEntry>{{A::capture, "Control+F5"}, {A::record, "Control+F15"}}},
      {"invalid before a later conflict",
       only({{A::capture, "Control+A"}, {A::record, "Control+Tab"}, {A::stopRecording, "ctrl+a"}}),
       std::unexpected(SettingsError::InvalidShortcut)},
      {"conflict before a later invalid",
       only({{A::capture, "Control+A"}, {A::record, "ctrl+a"}, {A::stopRecording, "Control+Tab"}}),
       std::unexpected(SettingsError::ShortcutConflict)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalized_shortcut_entries(c.shortcuts), c.expected);
  }
}

// Actions without a shortcut are written as null rather than left out, and the keys keep a fixed
// order. The text is compared whole, so a new or moved key changes this expectation.
TEST(ShortcutSettingsJson, WritesAllEightKeysWithNullForAbsent) {
  ShortcutSettings shortcuts;
  shortcuts[ShortcutAction::record] = "Control+R";
  EXPECT_EQ(core::json::write(shortcuts.to_json()).value(),
            R"({"capture":null,"captureText":null,"record":"Control+R","pauseResumeRecording":null,)"
            R"("stopRecording":null,"copyLastCapture":null,"openHistory":null,"repeatLastRegion":null})");
}

// Array values are matched by position: index 0 is capture, 2 is record, 6 is openHistory and 7 is
// repeatLastRegion. Seven values therefore leave out only repeatLastRegion; six or nine are
// refused.
TEST(ShortcutSettingsJson, ReadsObjectsAndArraysOfSevenOrEightValues) {
  using A = ShortcutAction;
  // Texts such as "X" and "a" have no modifier and would fail validate_shortcut, yet they are
  // accepted here because reading checks only the shape.
  const std::vector<std::pair<const char*, ShortcutSettings>> accepted{
      {R"({"capture":"ctrl+a"})", only({{A::capture, "ctrl+a"}})},
      {R"({"capture":null,"record":"X"})", only({{A::record, "X"}})},
      {R"({})", none},
      {R"(["a",null,"c",null,null,null,null,"h"])",
       only({{A::capture, "a"}, {A::record, "c"}, {A::repeatLastRegion, "h"}})},
      {R"(["a",null,null,null,null,null,"g"])", only({{A::capture, "a"}, {A::openHistory, "g"}})},
  };
  for (const auto& [json, expected] : accepted) {
    SCOPED_TRACE(json);
    auto shortcuts = ShortcutSettings::from_json(core::json::parse_strict(json).value(), "shortcuts");
    ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error().message();
    EXPECT_EQ(*shortcuts, expected);
  }
  const char* refused[] = {
      R"({"screenshot":"Control+A"})",
      R"({"capture":5})",
      R"(["a",null,null,null,null,null])",
      R"(["a",null,null,null,null,null,null,null,null])",
      R"([])",
      R"("Control+A")",
  };
  // Each sample is well-formed JSON, so value() succeeds and the refusal comes from the record
  // reader.
  for (const char* json : refused) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(ShortcutSettings::from_json(core::json::parse_strict(json).value(), "shortcuts").has_value());
  }
  // Repeated keys are refused by the strict parser, before any record reader runs.
  EXPECT_EQ(core::json::parse_strict(R"({"capture":"a","capture":"b"})").error().code,
            core::json::JsonErrorCode::duplicate_member);
}

// The second argument of from_json is put before the key with a dot, giving shortcuts.screenshot.
// The message for an unknown key also lists the accepted ones.
TEST(ShortcutSettingsJson, ErrorsNameTheKey) {
  auto unknown = ShortcutSettings::from_json(core::json::Json::parse(R"({"screenshot":"A"})"), "shortcuts");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().message().find("shortcuts.screenshot"), std::string::npos);
  EXPECT_NE(unknown.error().message().find("`repeatLastRegion`"), std::string::npos);
  auto short_array = ShortcutSettings::from_json(core::json::Json::parse(R"([null])"), "shortcuts");
  ASSERT_FALSE(short_array.has_value());
  // Positions count from zero: the single null fills value 0, so value 1 is the first one missing.
  EXPECT_NE(short_array.error().message().find("value 1 (`captureText`) is missing"), std::string::npos);
}

}  // namespace
}  // namespace velmora::settings

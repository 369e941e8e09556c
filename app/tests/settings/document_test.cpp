/*
 * Checks the settings document on its way from JSON text to an AppSettings record and back, then
 * the rules a record must meet, its canonical form and the errors shown to the user. Reading
 * refuses wrong keys, types and words, while validate() judges a record that is already built,
 * including whether its save folder exists. Most tests start from the default document or record,
 * change a little and compare the whole result or look for a name in the error. Tests that need
 * real paths make their own temporary folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "settings/app_settings.h"
#include "settings/file_name_pattern.h"
#include "settings_test_support.h"

namespace velmora::settings {
namespace {

using core::json::Json;

// Parsed anew on each call, so a test can edit its copy without touching the next one.
Json default_json() { return Json::parse(testing::kDefaultDocumentText); }

// The empty path makes messages start at the key itself, as in "theme: missing field", with no
// prefix.
Result<AppSettings> read_json(const Json& json) { return AppSettings::from_json(json, ""); }

// value() needs a record that can be written. A test that expects writing to fail calls
// write_app_settings directly.
std::string written(const AppSettings& settings) { return write_app_settings(settings).value(); }

// Pins the default document byte for byte: writing must give this text, reading it must give the
// default record, and that record must pass validation. A changed default has to be changed in the
// test text too.
TEST(AppSettingsJson, TheDefaultDocumentWritesExactlyAndReadsBack) {
  EXPECT_EQ(written(AppSettings{}), testing::kDefaultDocumentText);
  // The text itself is 1445 bytes, and the line feed makes it 1446.
  EXPECT_EQ(testing::kDefaultDocumentText.size() + 1, 1446u);  // settings.json adds a line feed
  auto read = AppSettings::from_json_text(testing::kDefaultDocumentText);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, AppSettings{});
  EXPECT_TRUE(validate(AppSettings{}).has_value());
}

// A record is built over whatever its caller's memory held, seldom zeros: an
// optimised build once read a shortcut's engaged flag before clearing it, and a
// first start then wrote "record":null.
TEST(AppSettingsJson, TheDefaultsDoNotDependOnTheBytesTheyAreBuiltOver) {
  // Zeros would hide a flag that is read before it is set. 0x01 looks like a flag that is already
  // true, and 0xff sets every bit.
  for (const unsigned char fill : {0x00, 0x01, 0xff}) {
    SCOPED_TRACE(static_cast<int>(fill));
    // Raw storage with the type's own alignment, so that the record can be built in place over the
    // chosen bytes.
    alignas(ShortcutSettings) unsigned char shortcut_bytes[sizeof(ShortcutSettings)];
    std::memset(shortcut_bytes, fill, sizeof shortcut_bytes);
    auto* shortcuts = new (shortcut_bytes) ShortcutSettings(ShortcutSettings::defaults());
    for (const auto& [action, text] : {std::pair{ShortcutAction::capture, "Control+Shift+A"},
                                       {ShortcutAction::record, "Control+Shift+R"},
                                       {ShortcutAction::repeatLastRegion, "Control+Shift+G"}}) {
      EXPECT_EQ((*shortcuts)[action], std::optional<std::string>(text));
    }
    // Text recognition has no default shortcut, so a stray flag would show here as a value that
    // nobody set.
    EXPECT_EQ((*shortcuts)[ShortcutAction::captureText], std::nullopt);
    // An object built with placement new has no automatic destruction, so the destructor is called
    // by hand. The storage itself is a local array and needs no freeing.
    shortcuts->~ShortcutSettings();

    alignas(AppSettings) unsigned char settings_bytes[sizeof(AppSettings)];
    std::memset(settings_bytes, fill, sizeof settings_bytes);
    auto* settings = new (settings_bytes) AppSettings();
    // Compares the written text, so a stray byte in any member that reaches the document shows up.
    EXPECT_EQ(written(*settings), testing::kDefaultDocumentText);
    settings->~AppSettings();
  }
}

// These nine keys may be missing. Eight then take the value a default record has, but the
// completion action stays empty, because its absence has a meaning of its own.
TEST(AppSettingsJson, AbsentKeysTakeTheirDefaultOrStayAbsent) {
  Json json = default_json();
  for (const char* key : {"screenshotCompletionAction", "dimensionUnit", "dragSelectionMode", "capturePresets",
                          "screenshotBackground", "recordingBackground", "recordingPresets",
                          "activeRecordingPresetId", "defaultSaveDirectory"}) {
    json.erase(key);
  }
  json["dimensionUnit"] = nullptr;  // null is a type error for a member that is not optional
  EXPECT_FALSE(read_json(json).has_value());
  json.erase("dimensionUnit");
  auto read = read_json(json);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  AppSettings expected;
  // The one difference from a default record, whose completion action is set.
  expected.screenshot_completion_action.reset();
  EXPECT_EQ(*read, expected);
  // Written back without the completion action, not with the default's "copy".
  EXPECT_EQ(written(*read).find("screenshotCompletionAction"), std::string::npos);

  // The completion action is optional, so null reads the same as a missing key, unlike
  // dimensionUnit above.
  Json with_null = default_json();
  with_null["screenshotCompletionAction"] = nullptr;
  EXPECT_EQ(read_json(with_null)->screenshot_completion_action, std::nullopt);
}

// Each row breaks the default document in its own way and names the text that the message must
// hold. With two keys missing, the first in member order is reported, not the first one erased.
// Words are case-sensitive, so Dark is not dark. 65536 is one more than 16 bits can hold, and a
// nested key is reported with its parent, as in recording.fps.
TEST(AppSettingsJson, RefusalsNameTheKeyOrWord) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* named;  // text the error message must contain
  } cases[] = {
      {"missing theme", [](Json& j) { j.erase("theme"); }, "theme: missing field"},
      {"missing schema version and theme, first in member order",
       [](Json& j) { j.erase("theme"), j.erase("schemaVersion"); }, "schemaVersion: missing field"},
      {"missing recording", [](Json& j) { j.erase("recording"); }, "recording: missing field"},
      {"unknown key", [](Json& j) { j["foo"] = 1; }, "foo: unknown field, expected one of `schemaVersion`"},
      {"unknown word", [](Json& j) { j["theme"] = "Dark"; },
       "theme: unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {"retention 14", [](Json& j) { j["retentionDays"] = 14; }, "unsupported retention period"},
      {"retention out of 16 bits", [](Json& j) { j["retentionDays"] = 65536; }, "retentionDays"},
      {"negative schema version", [](Json& j) { j["schemaVersion"] = -1; }, "schemaVersion"},
      {"fractional schema version", [](Json& j) { j["schemaVersion"] = 1.5; }, "schemaVersion"},
      {"null launchAtLogin", [](Json& j) { j["launchAtLogin"] = nullptr; }, "launchAtLogin"},
      {"nested unknown key", [](Json& j) { j["recording"]["fps"] = 30; }, "recording.fps: unknown field"},
      {"nested missing key", [](Json& j) { j["recording"].erase("countdownSeconds"); },
       "recording.countdownSeconds: missing field"},
      {"not an object", [](Json& j) { j = "settings"; }, "expected an object or an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each row, so the changes do not add up.
    Json json = default_json();
    c.change(json);
    auto read = read_json(json);
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().message().find(c.named), std::string::npos) << read.error().message();
  }
  // This one starts from text, because a parsed object can no longer show that a key was given
  // twice.
  EXPECT_EQ(AppSettings::from_json_text(R"({"theme":"dark","theme":"light"})").error().code,
            core::json::JsonErrorCode::duplicate_member);
}

// A word may also be given as an object with that word as its only key and null as its value. Two
// keys, or a value other than null, are refused. The whole document may also be an array of its
// values in member order.
TEST(AppSettingsJson, ReadsEnumerationObjectsAndTheArrayForm) {
  Json json = default_json();
  json["theme"] = Json{{"dark", nullptr}};
  EXPECT_EQ(read_json(json)->theme, Theme::dark);
  json["theme"] = Json{{"dark", nullptr}, {"light", nullptr}};
  EXPECT_FALSE(read_json(json).has_value());
  json["theme"] = Json{{"dark", 1}};
  EXPECT_FALSE(read_json(json).has_value());

  Json array = Json::array();
  const Json object = default_json();
  // Copies the values in the object's own order. The array reads back as the defaults only because
  // that order is the member order.
  for (const auto& [key, value] : object.items()) array.push_back(value);
  ASSERT_EQ(array.size(), 21u);
  EXPECT_EQ(read_json(array), AppSettings{});
  // The length must be exact: one value too many is refused even though it is null.
  Json longer = array;
  longer.push_back(nullptr);
  EXPECT_FALSE(read_json(longer).has_value());
  Json shorter = array;
  // Removing the last of 21 values leaves indexes 0 to 19, so the missing theme is value 20.
  shorter.erase(shorter.size() - 1);
  EXPECT_NE(read_json(shorter).error().message().find("value 20 (`theme`) is missing"), std::string::npos);
  // Unlike a missing key, a save folder left off the end of an array is refused.
  Json six(array.begin(), array.begin() + 6);
  EXPECT_NE(read_json(six).error().message().find("value 6 (`defaultSaveDirectory`)"), std::string::npos);
}

// Keys are sorted by byte value, so capitals come first: A, a, b at the top and B, z below. Only
// the keys of objects move. Array elements keep their places, and a preset that is not an object,
// such as 7, is written as it is.
TEST(AppSettingsJson, CapturePresetsAreWrittenWithSortedKeysAtEveryDepth) {
  AppSettings settings;
  settings.capture_presets = {Json::parse(R"({"b":1,"a":{"z":[{"y":2,"x":1}],"B":true},"A":null})"), Json(7)};
  const std::string text = written(settings);
  EXPECT_NE(text.find(R"("capturePresets":[{"A":null,"a":{"B":true,"z":[{"x":1,"y":2}]},"b":1},7])"),
            std::string::npos)
      << text;
}

// The byte 0xff never occurs in UTF-8. to_json() gives the detailed message, and
// write_app_settings() reduces it to SettingsError::Encoding.
TEST(AppSettingsJson, ASaveFolderThatIsNotUtf8CannotBeWritten) {
  AppSettings settings;
  settings.default_save_directory = "/tmp/\xff";
  auto json = settings.to_json();
  ASSERT_FALSE(json.has_value());
  EXPECT_NE(json.error().message().find("path contains invalid UTF-8 characters"), std::string::npos);
  EXPECT_EQ(write_app_settings(settings), std::unexpected(SettingsError::Encoding));
}

// A pattern has 1 to 240 characters and may not hold a slash, backslash, colon or zero byte. Two
// dots in a row are refused anywhere, as is a lone dot, though a leading dot is fine. Braces must
// enclose a known placeholder spelled in the right case: {counter} passes, {Counter} and {YYYY} do
// not.
TEST(FileNamePattern, FollowsTheGrammar) {
  // 240 characters of two bytes each make 480 bytes and are still valid, while one more letter is
  // refused. So the limit counts characters, not bytes.
  const std::string two_byte_240 = [] {
    std::string s;
    for (int i = 0; i < 240; ++i) s += "é";
    return s;
  }();
  struct Case {
    // A std::string rather than a C string, because one pattern holds a zero byte. That row gives
    // its length, 3, or the text would end after the first letter.
    std::string pattern;
    bool valid;
  } cases[] = {
      {"velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}", true},
      {"", false},
      {std::string(240, 'a'), true},
      {std::string(241, 'a'), false},
      {two_byte_240, true},
      {two_byte_240 + "e", false},
      {".", false},
      {".a", true},
      {"a..b", false},
      {"..", false},
      {"a/b", false},
      {"a:b", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {"shot {counter}", true},
      {"{Counter}", false},
      {"{YYYY}", false},
      {"{}", false},
      {"a{yyyy", false},
      {"a}b", false},
      {"{{yyyy}", false},
      {"{yyyy}}", false},
      {"plain", true},
      {" {ss}{ss} ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(is_valid_file_name_pattern(c.pattern), c.valid);
  }
}

// The recording settings are the defaults, so a preset built here can fail only through its id or
// name.
RecordingPreset preset(std::string id, std::string name = "Preset") {
  return RecordingPreset{std::move(id), std::move(name), DefaultRecordingSettings{}};
}

// Where a row breaks two rules with different errors, the result shows which is checked first:
// recording settings before the file name pattern, the pattern before shortcuts, and recording
// presets before the save folder. Callers see only that first error.
TEST(ValidateAppSettings, AppliesTheRulesInOrder) {
  testing::TempFolder folder;
  // An existing path that is not a folder. With "-gone" added it becomes a path that does not
  // exist, so the two cases fail for different reasons.
  const std::string a_file = (folder / "file").string();
  testing::write_text(a_file, "x");
  // Both limits on capture presets include their last value: 32 presets pass and 33 do not. For
  // the size, 262,140 letters plus 4 bytes of brackets and quotes make exactly 262,144, and one
  // more letter is refused. A transparent background is allowed for screenshots but not for
  // recordings.
  struct Case {
    const char* name;
    std::function<void(AppSettings&)> change;
    std::expected<void, SettingsError> expected;
  } cases[] = {
      {"defaults", [](AppSettings&) {}, {}},
      {"schema version 2", [](AppSettings& s) { s.schema_version = 2; }, std::unexpected(SettingsError::InvalidSettings)},
      {"bad recording before bad pattern",
       [](AppSettings& s) { s.recording.frame_rate = 24, s.file_name_pattern = ""; },
       std::unexpected(SettingsError::InvalidSettings)},
      {"screenshot background angle 361", [](AppSettings& s) { s.screenshot_background.angle_degrees = 361; },
       std::unexpected(SettingsError::InvalidSettings)},
      {"transparent screenshot background",
       [](AppSettings& s) { s.screenshot_background.kind = BackgroundKind::transparent; }, {}},
      {"transparent recording background",
       [](AppSettings& s) { s.recording_background.kind = BackgroundKind::transparent; },
       std::unexpected(SettingsError::InvalidSettings)},
      {"recording background colour", [](AppSettings& s) { s.recording_background.secondary_color = "#12345"; },
       std::unexpected(SettingsError::InvalidSettings)},
      {"bad pattern before duplicate shortcut",
       [](AppSettings& s) { s.file_name_pattern = "a/b", s.shortcuts[ShortcutAction::record] = "ctrl+shift+a"; },
       std::unexpected(SettingsError::InvalidFileNamePattern)},
      {"invalid shortcut", [](AppSettings& s) { s.shortcuts[ShortcutAction::record] = "Control+Tab"; },
       std::unexpected(SettingsError::InvalidShortcut)},
      {"shortcut conflict", [](AppSettings& s) { s.shortcuts[ShortcutAction::record] = "shift+ctrl+a"; },
       std::unexpected(SettingsError::ShortcutConflict)},
      {"32 capture presets", [](AppSettings& s) { s.capture_presets.assign(32, Json::object()); }, {}},
      {"33 capture presets", [](AppSettings& s) { s.capture_presets.assign(33, Json::object()); },
       std::unexpected(SettingsError::InvalidSettings)},
      // ["…"] takes 4 bytes besides the text.
      {"capture presets of 262,144 bytes",
       [](AppSettings& s) { s.capture_presets = {Json(std::string(262'140, 'x'))}; }, {}},
      {"capture presets of 262,145 bytes",
       [](AppSettings& s) { s.capture_presets = {Json(std::string(262'141, 'x'))}; },
       std::unexpected(SettingsError::InvalidSettings)},
      {"capture presets checked before recording presets",
       [](AppSettings& s) {
         s.capture_presets.assign(33, Json::object());
         s.active_recording_preset_id = "x";
       },
       std::unexpected(SettingsError::InvalidSettings)},
      {"active preset naming none", [](AppSettings& s) { s.active_recording_preset_id = "x"; },
       std::unexpected(SettingsError::InvalidSettings)},
      {"recording presets before the save folder",
       [](AppSettings& s) {
         // The bad id gives InvalidSettings and the relative folder would give
         // InvalidSaveDirectory, so the error tells which check ran first.
         s.recording_presets = {preset("not a uuid")};
         s.default_save_directory = "relative";
       },
       std::unexpected(SettingsError::InvalidSettings)},
      {"relative save folder", [](AppSettings& s) { s.default_save_directory = "relative/folder"; },
       std::unexpected(SettingsError::InvalidSaveDirectory)},
      {"save folder that is a file", [&](AppSettings& s) { s.default_save_directory = a_file; },
       std::unexpected(SettingsError::InvalidSaveDirectory)},
      {"missing save folder", [&](AppSettings& s) { s.default_save_directory = a_file + "-gone"; },
       std::unexpected(SettingsError::InvalidSaveDirectory)},
      {"existing save folder", [&](AppSettings& s) { s.default_save_directory = folder.path().string(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row changes a new default record, which is valid by itself, so the error comes from
    // the row's own change.
    AppSettings settings;
    c.change(settings);
    EXPECT_EQ(validate(settings), c.expected);
  }
}

// The canonical record has a resolved folder path, shortcuts in their canonical spelling and no
// leftover decoration on a transparent background. All other fields must come through untouched.
TEST(Canonicalized, ResolvesTheSaveFolderAndCanonicalisesShortcutsAndTheTransparentBackground) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder / "real");
  std::filesystem::create_directory_symlink(folder / "real", folder / "link");
  AppSettings settings;
  // Goes through the link, back up and through it again. Resolved on disk, this is the real
  // folder, with no link or dot parts left.
  settings.default_save_directory = (folder / "link").string() + "/../link/.";
  settings.shortcuts[ShortcutAction::capture] = "ctrl+shift+a";
  settings.shortcuts[ShortcutAction::captureText] = "alt+F05";
  settings.screenshot_background.kind = BackgroundKind::transparent;
  // Corner radius and shadow are set on purpose here, because a transparent background must lose
  // both.
  settings.screenshot_background.corner_radius = BackgroundSpacing::large;
  settings.screenshot_background.shadow = true;
  settings.recording.quality = "standard";

  auto canonical = canonicalized(settings);
  ASSERT_TRUE(canonical.has_value());
  // Starts as a copy of the input, so a change to any field not listed below, such as the
  // recording quality, fails the comparison.
  AppSettings expected = settings;
  // canonical() is used here as well because the temporary folder may itself lie behind a link.
  expected.default_save_directory = std::filesystem::canonical(folder / "real").string();
  expected.shortcuts[ShortcutAction::capture] = "Control+Shift+A";
  expected.shortcuts[ShortcutAction::captureText] = "Alt+F05";
  expected.screenshot_background.corner_radius = BackgroundSpacing::none;
  expected.screenshot_background.shadow = false;
  EXPECT_EQ(*canonical, expected);
  // Running it again changes nothing, so a saved canonical record stays the same when it is saved
  // once more.
  EXPECT_EQ(canonicalized(*canonical), *canonical);

  // A record that breaks a rule gives the validation error instead of a partly canonical record.
  AppSettings refused = settings;
  refused.recording_background.kind = BackgroundKind::transparent;
  EXPECT_EQ(canonicalized(refused), std::unexpected(SettingsError::InvalidSettings));
}

// Errors the user can correct in the settings share one public code and message, and failures of
// the program or the system share the other. Both are marked recoverable. An error added to
// SettingsError needs its own row here.
TEST(SettingsError, ConvertsToTheCommandErrorOfItsRow) {
  const CommandError invalid{PublicErrorCode::settingsInvalid,
                             "The settings are invalid or contain a shortcut conflict.", true};
  const CommandError internal{PublicErrorCode::internal, "Velmora could not update its local settings.", true};
  const std::pair<SettingsError, CommandError> cases[] = {
      {SettingsError::InvalidSettings, invalid},     {SettingsError::InvalidFileNamePattern, invalid},
      {SettingsError::InvalidSaveDirectory, invalid}, {SettingsError::InvalidShortcut, invalid},
      {SettingsError::ShortcutConflict, invalid},    {SettingsError::StateUnavailable, internal},
      {SettingsError::Filesystem, internal},         {SettingsError::Encoding, internal},
      {SettingsError::ApplicationMenu, internal},
  };
  for (const auto& [error, command_error] : cases) {
    SCOPED_TRACE(std::string(message(error)));
    EXPECT_EQ(to_command_error(error), command_error);
  }
  // Pins the JSON form as well, with its key order: code, message, recoverable.
  EXPECT_EQ(core::json::write(to_command_error(SettingsError::ShortcutConflict).to_json()).value(),
            R"({"code":"settingsInvalid","message":"The settings are invalid or contain a shortcut conflict.",)"
            R"("recoverable":true})");
}

}  // namespace
}  // namespace velmora::settings

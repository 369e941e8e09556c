/*
 * Checks how recording settings, their cursor and camera presentation, background appearance and
 * presets are read from JSON, written back and validated. Reading with from_json refuses a wrong
 * shape and reports the key, whereas validate judges the values of an object that already exists.
 * The tables mostly start from a valid default and change one thing, so a failing row points at
 * one rule. validate_presets adds the rules of the list, such as its length and unique ids, to
 * those for the settings inside each preset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "settings/background_appearance.h"
#include "settings/recording_defaults.h"
#include "settings/recording_presentation.h"

namespace velmora::settings {
namespace {

using core::json::Json;

// A distinct hyphenated UUID text for preset `n`.
std::string fmt_id(int n) {
  // The text has 24 fixed characters and 12 digits, 36 in all, plus the terminator. For n = 1 the
  // last group is 000000000001.
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

Json default_recording_json() { return DefaultRecordingSettings{}.to_json(); }

TEST(DefaultRecordingSettingsJson, AbsentKeysTakeTheirValuesAndRequiredOnesAreNamed) {
  // The default document has no presentation, so erasing that key changes nothing; the other nine
  // are really removed and must come back with their default values.
  Json json = default_recording_json();
  for (const char* key : {"codec", "cameraPosition", "outputScale", "cameraPreviewMirrored", "cameraOutputMirrored",
                          "recordKeyboardShortcuts", "cursorFollow", "presentation", "microphoneDeviceId",
                          "cameraDeviceId"}) {
    json.erase(key);
  }
  // Setting one key makes the comparison cover a value that was read as well as those filled in.
  json["quality"] = "standard";
  auto read = DefaultRecordingSettings::from_json(json, "recording");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  DefaultRecordingSettings expected;
  expected.quality = "standard";
  EXPECT_EQ(*read, expected);

  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    // A part of the message that must be present, not the whole of it. When two required keys are
    // missing, the one that comes first in field order is named, whatever the order of removal. In
    // the array form position 0 is the optional presentation, so an empty array is first found
    // short at position 1. A frame rate of 30.0 is refused although it is a whole number, and 256
    // is one more than eight bits can hold.
    const char* named;
  } refused[] = {
      {"no countdown", [](Json& j) { j.erase("countdownSeconds"); }, "recording.countdownSeconds: missing field"},
      {"no frame rate nor countdown, first in order", [](Json& j) { j.erase("countdownSeconds"), j.erase("frameRate"); },
       "recording.frameRate: missing field"},
      {"unknown key", [](Json& j) { j["fps"] = 30; }, "recording.fps: unknown field"},
      {"frame rate 30.0", [](Json& j) { j["frameRate"] = 30.0; }, "recording.frameRate"},
      {"frame rate -1", [](Json& j) { j["frameRate"] = -1; }, "recording.frameRate"},
      {"countdown 256", [](Json& j) { j["countdownSeconds"] = 256; }, "recording.countdownSeconds"},
      {"null microphone", [](Json& j) { j["microphone"] = nullptr; }, "recording.microphone"},
      {"empty array, position 1 for frameRate", [](Json& j) { j = Json::array(); },
       "invalid length 0, expected 18 values; value 1 (`frameRate`) is missing"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row keeps one row's change out of the next.
    Json changed = default_recording_json();
    c.change(changed);
    auto r = DefaultRecordingSettings::from_json(changed, "recording");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find(c.named), std::string::npos) << r.error().message();
  }
}

TEST(DefaultRecordingSettingsJson, WritesPresentationFirstAndOnlyWhenPresent) {
  DefaultRecordingSettings settings;
  Json plain = settings.to_json();
  // An absent presentation is left out altogether rather than written as null, hence 17 keys here
  // and 18 below.
  EXPECT_EQ(plain.size(), 17u);
  EXPECT_EQ(plain.begin().key(), "frameRate");
  settings.presentation = RecordingPresentation{RecordingCameraPlacement{10, 20}, RecordingCursorStyle::dark, 150, true};
  Json with = settings.to_json();
  EXPECT_EQ(with.size(), 18u);
  EXPECT_EQ(core::json::write(with["presentation"]).value(),
            R"({"cameraPlacement":{"x":10,"y":20},"cursorStyle":"dark","cursorScale":150,"cameraBorder":true})");
  // The key order is part of the format, because the array form below is read by position.
  EXPECT_EQ(with.begin().key(), "presentation");
  EXPECT_EQ(DefaultRecordingSettings::from_json(with, "recording"), settings);

  // Dropping the keys while keeping the written order gives the positional form, which must read
  // back to the same settings.
  Json array = Json::array();
  for (const auto& [key, value] : with.items()) array.push_back(value);
  EXPECT_EQ(DefaultRecordingSettings::from_json(array, "recording"), settings);
}

// Joins the two stages at which a text can fail, strict parsing and reading of the fields, into
// one result. A caller that sees a failure cannot tell from has_value() which stage refused it.
core::json::Result<RecordingPresentation> presentation_from_text(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return RecordingPresentation::from_json(*parsed, "");
}

TEST(RecordingPresentationJson, ReadsItsOwnRules) {
  // A missing cameraPlacement is allowed and becomes an empty optional, unlike a missing
  // cameraBorder in the first text below.
  EXPECT_EQ(presentation_from_text(R"({"cursorStyle":"light","cursorScale":200,"cameraBorder":false})"),
            (RecordingPresentation{std::nullopt, RecordingCursorStyle::light, 200, false}));
  // In turn: a required key is missing, a word has the wrong case, a key is unknown, and x is
  // 70000, above the 65535 that sixteen bits hold. The narrower limit of 10000 is tested with
  // validate() below.
  for (const char* text : {R"({"cursorStyle":"light","cursorScale":200})",
                           R"({"cursorStyle":"Light","cursorScale":200,"cameraBorder":false})",
                           R"({"cursorStyle":"light","cursorScale":200,"cameraBorder":false,"x":1})",
                           R"({"cameraPlacement":{"x":70000,"y":0},"cursorStyle":"light","cursorScale":1,"cameraBorder":false})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(presentation_from_text(text).has_value());
  }
}

// Limits are tested on both sides: 10000 passes and 10001 fails for a placement, and 1024 bytes
// pass and 1025 fail for a device id. An id may contain a space but not begin or end with one, and
// the ideographic and no-break spaces count as spaces too. In the presentation rows an empty first
// brace means no placement.
TEST(DefaultRecordingSettingsValidate, RunsTheNineChecks) {
  struct Case {
    const char* name;
    std::function<void(DefaultRecordingSettings&)> change;
    bool valid;
  } cases[] = {
      {"defaults", [](auto&) {}, true},
      {"frame rate 15", [](auto& r) { r.frame_rate = 15; }, true},
      {"frame rate 24", [](auto& r) { r.frame_rate = 24; }, false},
      {"cursor scale 125", [](auto& r) { r.presentation = RecordingPresentation{{}, {}, 125, false}; }, false},
      {"placement x 10000", [](auto& r) { r.presentation = RecordingPresentation{{{10000, 0}}, {}, 100, false}; }, true},
      {"placement x 10001", [](auto& r) { r.presentation = RecordingPresentation{{{10001, 0}}, {}, 100, false}; }, false},
      {"placement y 10001", [](auto& r) { r.presentation = RecordingPresentation{{{0, 10001}}, {}, 200, false}; }, false},
      {"quality High", [](auto& r) { r.quality = "High"; }, false},
      {"codec hevc", [](auto& r) { r.codec = "hevc"; }, true},
      {"codec av1", [](auto& r) { r.codec = "av1"; }, false},
      {"camera position centre", [](auto& r) { r.camera_position = "center"; }, false},
      {"output 1080p", [](auto& r) { r.output_scale = "1080p"; }, true},
      {"output 1080", [](auto& r) { r.output_scale = "1080"; }, false},
      {"countdown 0", [](auto& r) { r.countdown_seconds = 0; }, true},
      {"countdown 5", [](auto& r) { r.countdown_seconds = 5; }, false},
      {"microphone id empty", [](auto& r) { r.microphone_device_id = ""; }, false},
      {"microphone id blank", [](auto& r) { r.microphone_device_id = " \u3000"; }, false},
      {"microphone id leading space", [](auto& r) { r.microphone_device_id = " mic"; }, false},
      {"microphone id 1024 bytes", [](auto& r) { r.microphone_device_id = std::string(1024, 'm'); }, true},
      {"microphone id 1025 bytes", [](auto& r) { r.microphone_device_id = std::string(1025, 'm'); }, false},
      {"camera id trailing no-break space", [](auto& r) { r.camera_device_id = "cam\u00a0"; }, false},
      {"camera id inner space", [](auto& r) { r.camera_device_id = "usb cam"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row begins with fresh defaults, which the first row shows to be valid, so the result
    // depends on its one change.
    DefaultRecordingSettings r;
    c.change(r);
    EXPECT_EQ(r.validate().has_value(), c.valid);
  }
}

TEST(BackgroundAppearance, ReadsWritesAndValidates) {
  Json json = default_screenshot_background().to_json();
  EXPECT_FALSE(json.contains("windowFrame"));
  json["windowFrame"] = "dark";
  // An object with a single null member is accepted as another spelling of the plain word, and
  // writing turns it back into the word.
  json["kind"] = Json{{"gradient", nullptr}};
  // Lower-case digits are valid and are written back as they came, without being changed to upper
  // case.
  json["color"] = "#abcdef01";
  auto read = BackgroundAppearanceSettings::from_json(json, "screenshotBackground");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->kind, BackgroundKind::gradient);
  EXPECT_EQ(read->window_frame, WindowFrame::dark);
  EXPECT_TRUE(read->validate().has_value());
  const std::string written = core::json::write(read->to_json()).value();
  EXPECT_TRUE(written.starts_with(R"({"windowFrame":"dark","kind":"gradient","color":"#abcdef01",)")) << written;

  // The object form must have exactly one member, and words are matched by case against the known
  // kinds.
  for (const char* bad : {R"({"gradient":null,"solid":null})", R"("Gradient")", R"("none")"}) {
    SCOPED_TRACE(bad);
    Json changed = json;
    changed["kind"] = Json::parse(bad);
    EXPECT_FALSE(BackgroundAppearanceSettings::from_json(changed, "b").has_value());
  }
  Json capital = json;
  capital["padding"] = "Small";
  EXPECT_FALSE(BackgroundAppearanceSettings::from_json(capital, "b").has_value());

  // A colour is a hash sign and eight hex digits. The row without the hash also has nine
  // characters, so length alone is not enough. Angles run from 0 to 360 with both ends allowed.
  struct Case {
    const char* color;
    std::uint16_t angle;
    bool valid;
  } cases[] = {
      {"#F5F7FAFF", 360, true}, {"#f5f7faff", 0, true},   {"#F5F7FAFF", 361, false},
      {"#F5F7FA", 0, false},    {"F5F7FAFFF", 0, false}, {"#F5F7FAFG", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    BackgroundAppearanceSettings b = default_recording_background();
    b.color = c.color;
    b.angle_degrees = c.angle;
    EXPECT_EQ(b.validate().has_value(), c.valid);
  }
}

TEST(RecordingPresets, FollowTheListRules) {
  const std::string id = "6f1c1d0e-4a57-4b8e-9d1a-2f4b5c6d7e8f";
  auto preset = [](std::string preset_id, std::string name = "Preset") {
    return RecordingPreset{std::move(preset_id), std::move(name), DefaultRecordingSettings{}};
  };
  // Sixteen presets is the longest list allowed. Their ids differ, so adding a seventeenth with
  // yet another id can fail only on the count.
  std::vector<RecordingPreset> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(preset(fmt_id(i)));
  struct Case {
    const char* name;
    std::vector<RecordingPreset> presets;
    // The active id must match a preset's id as text: the braced form denotes the same UUID but
    // names no preset here. The uniqueness rule compares text in the same way, so an upper-case
    // copy counts as a different id.
    std::optional<std::string> active;
    bool valid;
  } cases[] = {
      {"none", {}, std::nullopt, true},
      {"sixteen", sixteen, std::nullopt, true},
      {"seventeen", [&] { auto p = sixteen; p.push_back(preset(id)); return p; }(), std::nullopt, false},
      {"same id twice", {preset(id), preset(id)}, std::nullopt, false},
      {"ids differing in case are different", {preset(id), preset("6F1C1D0E-4A57-4B8E-9D1A-2F4B5C6D7E8F")},
       std::nullopt, true},
      {"simple form", {preset("6f1c1d0e4a574b8e9d1a2f4b5c6d7e8f")}, std::nullopt, true},
      {"braced form", {preset("{" + id + "}")}, std::nullopt, true},
      {"urn form", {preset("urn:uuid:" + id)}, std::nullopt, true},
      {"not a uuid", {preset("preset-1")}, std::nullopt, false},
      {"uuid with a stray digit", {preset(id + "0")}, std::nullopt, false},
      {"empty name", {preset(id, "")}, std::nullopt, false},
      {"blank name", {preset(id, "   ")}, std::nullopt, false},
      {"name with a leading space", {preset(id, " Demo")}, std::nullopt, false},
      {"name of 64 characters", {preset(id, std::string(32, 'a') + [] {
                                   // Thirty-two of these and thirty-two plain letters make 64
                                   // characters but 96 bytes in UTF-8, so the limit counts
                                   // characters.
                                   std::string s;
                                   for (int i = 0; i < 32; ++i) s += "ü";
                                   return s;
                                 }())},
       std::nullopt, true},
      {"name of 65 characters", {preset(id, std::string(65, 'a'))}, std::nullopt, false},
      {"active preset named", {preset(id)}, id, true},
      {"active preset naming none", {preset(id)}, "{" + id + "}", false},
      {"an inactive preset with bad settings",
       {preset(id), [&] {
          // The other preset is the active one, yet this frame rate still fails the list: settings
          // are checked whether or not their preset is in use.
          auto p = preset(fmt_id(1));
          p.settings.frame_rate = 25;
          return p;
        }()},
       id, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate_presets(c.presets, c.active).has_value(), c.valid);
  }
}

}  // namespace
}  // namespace velmora::settings

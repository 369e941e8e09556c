/*
 * Checks how recording settings are read from JSON, written back and validated. The reading tests
 * build text around a minimal object or an array head, parse it and pass it to read_settings,
 * which yields settings or an error. The Validate test uses no JSON: it changes a default-built
 * RecordingSettings and asks validate(), so permitted values are checked apart from JSON form.
 */
#include "recording/types/settings.h"

#include <gtest/gtest.h>

#include "test_json.h"

namespace velmora::recording::types {
namespace {
using testing::compact;
using testing::parse;

constexpr std::string_view kMinimal =
    R"({"microphone":true,"systemAudio":false,"showsCursor":true,"showMouseClicks":false,"frameRate":30,"quality":"high"})";

TEST(RecordingSettings, MinimalObjectTakesDefaultsAndWritesSixteenKeys) {
  auto s = read_settings(parse(kMinimal), "settings");
  ASSERT_TRUE(s) << s.error().message();
  // The comparison is on text, so key order counts too. Absent device ids are written as null,
  // while an absent presentation leaves no key at all.
  EXPECT_EQ(compact(to_json(*s)),
            R"({"microphone":true,"microphoneDeviceId":null,"systemAudio":false,"camera":false,"cameraDeviceId":null,)"
            R"("cameraPreviewMirrored":true,"cameraOutputMirrored":true,"cameraPosition":"bottomRight","showsCursor":true,)"
            R"("showMouseClicks":false,"recordKeyboardShortcuts":false,"cursorFollow":false,"frameRate":30,"quality":"high",)"
            R"("codec":"h264","outputScale":"original"})");
  auto again = read_settings(to_json(*s), "settings");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *s);
}

TEST(RecordingSettings, ReadingRules) {
  // Swaps the closing brace, which must be the last character of kMinimal, for a comma, the extra
  // member and a new brace. Passing "camera":null gives text ending in
  // "quality":"high","camera":null}, and naming a key already in kMinimal makes a duplicate.
  auto with = [](std::string_view extra) {
    std::string text(kMinimal);
    text.pop_back();
    return text + "," + std::string(extra) + "}";
  };
  struct Case {
    std::string text;
    bool reads;
  };
  // The first two rows leave out microphone and quality, which are required. Null is taken for
  // presentation and its cameraPlacement but not for camera or cameraPosition. An unknown key is
  // ignored at the top level yet refused inside cameraPlacement. Codec words are matched by case,
  // and an object with one key holding null also names a codec.
  const Case cases[] = {
      {R"({"systemAudio":false,"showsCursor":true,"showMouseClicks":false,"frameRate":30,"quality":"high"})", false},
      {R"({"microphone":true,"systemAudio":false,"showsCursor":true,"showMouseClicks":false,"frameRate":30})", false},
      {with(R"("frameRate":30)"), false},  // a repeated key
      {with(R"("unknown":{"deep":[1,2]})"), true},
      {with(R"("presentation":{"cursorStyle":"dark","cursorScale":150,"cameraBorder":true,"x":1})"), false},
      {with(R"("presentation":{"cameraPlacement":{"x":1,"y":2,"z":3},"cursorStyle":"dark","cursorScale":150,"cameraBorder":true})"), false},
      {with(R"("presentation":{"cameraPlacement":null,"cursorStyle":"dark","cursorScale":150,"cameraBorder":true})"), true},
      {with(R"("presentation":null)"), true},
      {with(R"("camera":null)"), false},
      {with(R"("codec":{"hevc":null})"), true},
      {with(R"("codec":"HEVC")"), false},
      {with(R"("codec":{"hevc":1})"), false},
      {with(R"("codec":{"hevc":null,"h264":null})"), false},
      {with(R"("cameraPosition":null)"), false},
      {with(R"("outputScale":"720p")"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = core::json::parse_strict(c.text);
    // A refusal by the strict parser or by read_settings counts alike, and && keeps a failed parse
    // from being dereferenced.
    const bool reads = doc && read_settings(*doc, "settings").has_value();
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(RecordingSettings, FrameRateMustBeAPlainSixteenBitInteger) {
  // 30.0 and 3e1 equal 30 but are not plain integers, 70000 is above 65535, -1 is below zero and
  // the quoted 30 is a string.
  const char* refused[] = {"30.0", "70000", "-1", "\"30\"", "3e1"};
  for (const char* rate : refused) {
    SCOPED_TRACE(rate);
    std::string text = R"({"microphone":true,"systemAudio":false,"showsCursor":true,"showMouseClicks":false,"quality":"high","frameRate":)" +
                       std::string(rate) + "}";
    EXPECT_FALSE(read_settings(parse(text), ""));
  }
}

TEST(RecordingSettings, ArrayFormHoldsFifteenToSeventeenMembers) {
  // Fifteen members with no closing bracket, so each case adds its own tail. Codec and output
  // scale may be left off and then take their defaults; eighteen members are too many, and
  // fourteen lack the quality.
  const std::string head = R"([null,true,null,false,false,null,true,true,"topLeft",true,false,false,false,60,"standard")";
  auto fifteen = read_settings(parse(head + "]"), "");
  ASSERT_TRUE(fifteen);
  EXPECT_EQ(fifteen->codec, RecordingCodec::h264);
  EXPECT_EQ(fifteen->output_scale, RecordingOutputScale::original);
  EXPECT_EQ(fifteen->camera_position, CameraPosition::top_left);
  EXPECT_TRUE(read_settings(parse(head + R"(,"hevc","1080p"])"), ""));
  EXPECT_FALSE(read_settings(parse(head + R"(,"hevc","1080p",1])"), ""));
  EXPECT_FALSE(read_settings(parse(R"([null,true,null,false,false,null,true,true,"topLeft",true,false,false,false,60])"), ""));
}

TEST(RecordingSettings, Validate) {
  RecordingSettings base;
  struct Case {
    const char* name;
    void (*change)(RecordingSettings&);
    bool valid;
  };
  // Placement coordinates run from 0 to 10000, both ends included. A device id, when present, must
  // be non-empty, at most 1024 bytes long and without white space at either end, Unicode spaces
  // included; inner spaces are fine.
  const Case cases[] = {
      {"defaults", [](RecordingSettings&) {}, true},
      {"15 fps", [](RecordingSettings& s) { s.frame_rate = 15; }, true},
      {"60 fps", [](RecordingSettings& s) { s.frame_rate = 60; }, true},
      {"24 fps", [](RecordingSettings& s) { s.frame_rate = 24; }, false},
      {"0 fps", [](RecordingSettings& s) { s.frame_rate = 0; }, false},
      {"61 fps", [](RecordingSettings& s) { s.frame_rate = 61; }, false},
      {"cursor 125", [](RecordingSettings& s) { s.presentation = RecordingPresentation{std::nullopt, RecordingCursorStyle::system, 125, false}; }, false},
      {"cursor 200", [](RecordingSettings& s) { s.presentation = RecordingPresentation{std::nullopt, RecordingCursorStyle::system, 200, false}; }, true},
      {"placement at the ends",
       [](RecordingSettings& s) { s.presentation = RecordingPresentation{RecordingCameraPlacement{10000, 0}, RecordingCursorStyle::system, 100, false}; },
       true},
      {"placement past the end",
       [](RecordingSettings& s) { s.presentation = RecordingPresentation{RecordingCameraPlacement{0, 10001}, RecordingCursorStyle::system, 100, false}; },
       false},
      {"empty id", [](RecordingSettings& s) { s.microphone_device_id = ""; }, false},
      {"leading space", [](RecordingSettings& s) { s.camera_device_id = " cam"; }, false},
      {"trailing line feed", [](RecordingSettings& s) { s.microphone_device_id = "mic\n"; }, false},
      {"trailing no-break space", [](RecordingSettings& s) { s.microphone_device_id = "mic\u00a0"; }, false},
      {"ideographic space only", [](RecordingSettings& s) { s.microphone_device_id = "\u3000"; }, false},
      {"inner space", [](RecordingSettings& s) { s.microphone_device_id = "usb mic"; }, true},
      {"1024 bytes", [](RecordingSettings& s) { s.microphone_device_id = std::string(1024, 'a'); }, true},
      {"1025 bytes", [](RecordingSettings& s) { s.microphone_device_id = std::string(1025, 'a'); }, false},
      {"512 two-byte characters",
       [](RecordingSettings& s) {
         // Two bytes each in UTF-8, so 512 characters make 1024 bytes, exactly the limit.
         std::string id;
         for (int i = 0; i < 512; ++i) id += "\u00e9";
         s.microphone_device_id = id;
       },
       true},
      {"342 three-byte characters",
       [](RecordingSettings& s) {
         // 342 times 3 bytes is 1026, over the limit, because bytes are counted and not
         // characters.
         std::string id;
         for (int i = 0; i < 342; ++i) id += "\u20ac";
         s.camera_device_id = id;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSettings s = base;
    c.change(s);
    EXPECT_EQ(s.validate(), c.valid);
  }
}

TEST(RecordingSettings, AbsentDeviceIdDiffersFromEmpty) {
  RecordingSettings a, b;
  // An empty string is still a value, so the two optionals must compare unequal.
  b.camera_device_id = "";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace velmora::recording::types

// Records read straight from JSON text: the same rules as the value readers,
// plus refusing repeated members and naming the place of a failure.

#include <gtest/gtest.h>

#include <regex>

#include "editor/types/project.h"
#include "editor/types/text_readers.h"
#include "editor_test_support.h"

namespace velmora::editor::types {
namespace {

using testing::app_fixture;
using testing::parse;

// Reads one fixture twice, from its text and from parsed JSON values, and requires equal layers; a
// rule changed in one reader has to be changed in the other.
TEST(EditorTextShape, CameraLayoutMemberReadsLikeTheValueShape) {
  const std::string text = app_fixture("camera-layout.json");
  auto doc = reading::JsonText::parse(text);
  ASSERT_TRUE(doc) << doc.error().message;
  const auto* camera = doc->root().member("camera");
  ASSERT_NE(camera, nullptr);
  auto from_text = read_camera_layer(*doc, *camera);
  ASSERT_TRUE(from_text) << from_text.error().message;
  auto from_value = read_camera_layer(parse(text)["camera"]);
  ASSERT_TRUE(from_value);
  EXPECT_EQ(*from_text, *from_value);
  EXPECT_EQ(from_text->recorded_positions->at(1).source_time_ms, 4200u);
  // The largest duration lifts the time bound, so this checks the positions among themselves.
  EXPECT_TRUE(from_text->validate(std::numeric_limits<std::uint64_t>::max()));
}

TEST(EditorTextShape, RefusalsEndWithTheirPlace) {
  struct Case {
    const char* name;
    std::function<ReadResult<void>()> read;
    std::string message;  // without the place
  };
  // The readers return different record types. Dropping the value and keeping the error lets them
  // share one function type in the table.
  auto drop = [](auto r) -> ReadResult<void> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  // Members are read in order and the first failure is reported, so a bad x hides the repeated x
  // after it. Lists fail differently by length: a rectangle of three elements has an invalid
  // length, while with five the first four are taken and the fifth counts as trailing characters.
  const std::vector<Case> cases = {
      {"repeated role", [&] { return drop(read_audio_track_text(R"({"sourceTrackIndex":0,"role":"system","role":"mixed"})")); },
       "duplicate field `role`"},
      {"repeated x", [&] { return drop(read_rect_text(R"({"x":0,"x":0,"width":1,"height":1})")); }, "duplicate field `x`"},
      {"bad value before a repetition", [&] { return drop(read_rect_text(R"({"x":"0","x":0})")); },
       R"(invalid type: string "0", expected f64)"},
      {"rect with an element left over", [&] { return drop(read_rect_text("[0,0,1,1,1]")); }, "trailing characters"},
      {"rect short", [&] { return drop(read_rect_text("[0,0,1]")); }, "invalid length 3, expected struct NormalizedRect with 4 elements"},
      {"role with capital", [&] { return drop(read_audio_role_text(R"("System")")); },
       "unknown variant `System`, expected one of `system`, `microphone`, `mixed`"},
      {"shape as ordinal", [&] { return drop(read_camera_shape_text("0")); }, "invalid type: integer `0`, expected string or map"},
      {"position unknown member", [&] { return drop(read_camera_position_text(R"({"sourceTimeMs":0,"rect":[0,0,1,1],"z":1})")); },
       "unknown field `z`, expected `sourceTimeMs` or `rect`"},
      {"layer of two", [&] { return drop(read_camera_layer_text("[true,[0,0,1,1]]")); },
       "invalid length 2, expected struct VideoCameraLayer with 6 elements"},
      {"track index negative", [&] { return drop(read_audio_track_text(R"({"sourceTrackIndex":-1,"role":"mixed"})")); },
       "invalid value: integer `-1`, expected u32"},
      {"missing role", [&] { return drop(read_audio_track_text(R"({"sourceTrackIndex":1})")); }, "missing field `role`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.read();
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::regex_match(r.error().message, std::regex(std::regex_replace(c.message, std::regex(R"([\[\]().*+?{}|^$\\])"), R"(\$&)") +
                                                                " at line 1 column [0-9]+")))
        << r.error().message;
  }
}

TEST(EditorTextShape, PlaceCountsLines) {
  const std::string text = app_fixture("camera-layout-repeated-member.json");
  auto doc = reading::JsonText::parse(text);
  // Parsing lets the repeated member through; the refusal comes when the layer is read from the
  // document.
  ASSERT_TRUE(doc);
  auto layer = read_camera_layer(*doc, *doc->root().member("camera"));
  ASSERT_FALSE(layer);
  EXPECT_TRUE(std::regex_match(layer.error().message, std::regex("duplicate field `x` at line 4 column [0-9]+")))
      << layer.error().message;
  // The value shape keeps the later x instead.
  auto from_value = read_camera_layer(parse(text)["camera"]);
  ASSERT_TRUE(from_value);
  EXPECT_EQ(from_value->rect.x, 0.1);
}

TEST(EditorTextShape, AcceptedForms) {
  // The list form may stop after the shape: three elements of six are enough, where two are
  // refused, and the positions stay unset. The shape is given here as a map from its name to null.
  auto layer = read_camera_layer_text(R"([true,[0,0,1,1],{"rounded":null}])");
  ASSERT_TRUE(layer) << layer.error().message;
  EXPECT_EQ(layer->shape, VideoCameraShape::rounded);
  EXPECT_FALSE(layer->recorded_positions);
  // A track can be a list of index and role, or a map in either member order. The unknown x is
  // skipped here, while a camera position refuses unknown members.
  auto doc = reading::JsonText::parse(R"({"audioTracks":[[1,"system"],{"role":"microphone","sourceTrackIndex":2,"x":[1]}]})");
  ASSERT_TRUE(doc);
  auto tracks = read_audio_tracks(*doc, *doc->root().member("audioTracks"));
  ASSERT_TRUE(tracks) << tracks.error().message;
  EXPECT_EQ(*tracks, (std::vector<VideoAudioTrack>{{1, AudioRole::system}, {2, AudioRole::microphone}}));
  EXPECT_FALSE(reading::JsonText::parse("{\"a\":1} x"));
}

}  // namespace
}  // namespace velmora::editor::types

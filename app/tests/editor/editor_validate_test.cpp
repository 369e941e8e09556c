// Project validation: which group refuses a project, and the per-record rules
// of colours, rectangles, camera layers, output versions and effects.

#include <gtest/gtest.h>

#include <functional>

#include "editor/types/project.h"
#include "editor_test_support.h"

namespace velmora::editor::types {
namespace {

using testing::kFolder;
using testing::kSessionId;
using testing::minimal_project;

using Change = std::function<void(VideoEditProject&)>;

struct KindCase {
  const char* name;
  Change change;
  std::optional<ProjectInvalid> kind;  // nullopt: valid
};

// The defaults are the id and folder minimal_project() uses, so a case fails just for what its
// change did. Success becomes nullopt, to be compared with a case's kind directly.
std::optional<ProjectInvalid> kind_of(const VideoEditProject& p, std::string_view id = kSessionId,
                                      const std::filesystem::path& folder = kFolder) {
  auto r = p.validate(id, folder);
  if (r) return std::nullopt;
  return r.error();
}

// A version that passes as it stands: even canvas sizes, a name that is not blank, full colours.
// Cases bend one value of it, and the id is a parameter because ids may not repeat in a project.
VideoOutputVersion version(std::string id = "v1") {
  VideoOutputVersion v;
  v.id = std::move(id);
  v.name = "Landscape";
  v.canvas.preset = VideoCanvasPreset::custom;
  v.canvas.width_pixels = 1280;
  v.canvas.height_pixels = 720;
  v.canvas.background = {VideoCanvasBackgroundKind::solid, "#000000", "#FFFFFF", 0};
  return v;
}

// Changes the version before copying it into the project and takes the active id from the changed
// one, so a case that alters the id is judged on the id itself and not on an active id that
// matches nothing.
void with_version(VideoEditProject& p, const std::function<void(VideoOutputVersion&)>& change) {
  VideoOutputVersion v = version();
  change(v);
  p.output_versions = std::vector{v};
  p.active_output_id = v.id;
}

VideoEditEffect highlight(std::string id, std::uint64_t start, std::uint64_t end) {
  return VideoEditEffect{VideoEditEffect::Highlight{std::move(id), start, end, {0, 0, 0.5, 0.5}, "#FFCC00", 0.5}};
}

// The event file has to lie in the session's own folder; passing another folder gives the refused
// case. Nothing is created at the path.
VideoEditEffect interaction(const std::filesystem::path& folder = kFolder) {
  VideoEditEffect::Interaction e;
  e.id = "cursor";
  e.start_ms = 0;
  e.end_ms = 1000;
  e.source_path = folder / "interaction-events.jsonl";
  e.cursor_size = 1;
  e.cursor_color = "#FFFFFF";
  e.click_color = "#FF0000";
  e.dwell_threshold_ms = 800;
  return VideoEditEffect{e};
}

// The leading true makes the zoom depend on an interaction effect in the same project; the scale
// of 2 lies within the accepted 1.25 to 4.
VideoEditEffect following_zoom(std::string id, std::uint64_t start, std::uint64_t end) {
  return VideoEditEffect{VideoEditEffect::Zoom{true, std::move(id), start, end, {0.5, 0.5}, 2}};
}

// Sets the recording and the layer together, since a project with one and not the other is
// refused. Cases take one away again to show that.
void add_camera(VideoEditProject& p, std::uint64_t duration_ms) {
  p.source.camera = VideoCameraSource{kFolder / "camera.mp4", duration_ms, 1280, 720};
  p.camera = VideoCameraLayer{true, {0.7, 0.7, 0.25, 0.25}, VideoCameraShape::circle, {}, {}, {}};
}

void tracks(VideoEditProject& p, std::vector<VideoAudioTrack> t) { p.source.audio_tracks = std::move(t); }

TEST(EditorValidate, FirstFailingGroupNamesTheKind) {
  using K = ProjectInvalid;
  // The first group to fail gives the kind: schema 1 hides an empty clip list and a zero width,
  // and a refused output version counts as source ahead of the missing clips. The source lasts
  // 10000 ms, so a camera of 8500 to 11500 ms is within the 1500 allowed and 11501 is not. Clips
  // may touch at 500 but not overlap from 499. An effect may end at 10000, the output's end, while
  // the cover frame has to come before it, at 9999 at the latest.
  const std::vector<KindCase> cases = {
      {"minimal project", [](auto&) {}, std::nullopt},
      {"schema 1 wins over everything", [](auto& p) { p.schema_version = 1; p.clips.clear(); p.source.width_pixels = 0; }, K::schema},
      {"source width 0", [](auto& p) { p.source.width_pixels = 0; }, K::source},
      {"session id of another session", [](auto& p) { p.source.session_id = "1f8fad5b-d9cb-469f-a165-70867728950e"; }, K::source},
      {"doubled separator before recording.mp4",
       [](auto& p) { p.source.path = std::filesystem::path(std::string("/r/") + kSessionId + "//recording.mp4"); }, std::nullopt},
      {"recording of another folder", [](auto& p) { p.source.path = "/r/other/recording.mp4"; }, K::source},
      {"output versions refused come before later kinds", [](auto& p) { with_version(p, [](auto& v) { v.name = ""; }); p.clips.clear(); }, K::source},
      {"two tracks of one index", [](auto& p) { tracks(p, {{1, AudioRole::system}, {1, AudioRole::microphone}}); }, K::audio},
      {"two system tracks", [](auto& p) { tracks(p, {{1, AudioRole::system}, {2, AudioRole::system}}); }, K::audio},
      {"single mixed track", [](auto& p) { tracks(p, {{0, AudioRole::mixed}}); }, std::nullopt},
      {"mixed beside microphone", [](auto& p) { tracks(p, {{0, AudioRole::mixed}, {1, AudioRole::microphone}}); }, K::audio},
      {"narration 0.6", [](auto& p) { tracks(p, {{0, AudioRole::microphone}}); p.narration_audio = {{0.6}}; }, K::audio},
      {"narration on mixed only", [](auto& p) { tracks(p, {{0, AudioRole::mixed}}); p.narration_audio = {{0.5}}; }, K::audio},
      {"narration with microphone", [](auto& p) { tracks(p, {{0, AudioRole::microphone}}); p.narration_audio = {{1.0}}; }, std::nullopt},
      {"camera 1500 ms longer", [](auto& p) { add_camera(p, 11500); }, std::nullopt},
      {"camera 1500 ms shorter", [](auto& p) { add_camera(p, 8500); }, std::nullopt},
      {"camera 1501 ms longer", [](auto& p) { add_camera(p, 11501); }, K::camera},
      {"camera without a layer", [](auto& p) { add_camera(p, 10000); p.camera.reset(); }, K::camera},
      {"layer without a camera", [](auto& p) { add_camera(p, 10000); p.source.camera.reset(); }, K::camera},
      {"no clips", [](auto& p) { p.clips.clear(); }, K::clips},
      {"clip of 99 ms", [](auto& p) { p.clips = {{"a", 0, 99, 1, 1, {}}}; }, K::clips},
      {"clip of 100 ms", [](auto& p) { p.clips = {{"a", 0, 100, 1, 1, {}}}; }, std::nullopt},
      {"touching clips", [](auto& p) { p.clips = {{"a", 0, 500, 1, 1, {}}, {"b", 500, 900, 1, 1, {}}}; }, std::nullopt},
      {"overlapping clips", [](auto& p) { p.clips = {{"a", 0, 500, 1, 1, {}}, {"b", 499, 900, 1, 1, {}}}; }, K::clips},
      {"clips out of order", [](auto& p) { p.clips = {{"a", 600, 900, 1, 1, {}}, {"b", 0, 500, 1, 1, {}}}; }, K::clips},
      {"two clips of one id", [](auto& p) { p.clips = {{"a", 0, 500, 1, 1, {}}, {"a", 500, 900, 1, 1, {}}}; }, K::clips},
      {"clip beyond the source", [](auto& p) { p.clips[0].source_end_ms = 10001; }, K::clips},
      {"rate 0.75", [](auto& p) { p.clips[0].rate = 0.75; }, K::clips},
      {"volume 2", [](auto& p) { p.clips[0].volume = 2.0; }, std::nullopt},
      {"volume above 2", [](auto& p) { p.clips[0].volume = 2.0000001; }, K::clips},
      {"muting a role without track", [](auto& p) { p.clips[0].muted_roles = {AudioRole::microphone}; }, K::clips},
      {"muting a role twice",
       [](auto& p) { tracks(p, {{0, AudioRole::system}}); p.clips[0].muted_roles = {AudioRole::system, AudioRole::system}; }, K::clips},
      {"crop width 0.02", [](auto& p) { p.crop = {0, 0, 0.02, 1}; }, std::nullopt},
      {"crop width 0.0199", [](auto& p) { p.crop = {0, 0, 0.0199, 1}; }, K::crop},
      {"crop 0.5 + 0.5", [](auto& p) { p.crop = {0.5, 0, 0.5, 1}; }, std::nullopt},
      {"crop 0.5 + 0.51", [](auto& p) { p.crop = {0.5, 0, 0.51, 1}; }, K::crop},
      {"crop NaN", [](auto& p) { p.crop.y = std::nan(""); }, K::crop},
      {"effect ending at the output end", [](auto& p) { p.overlays = {highlight("h", 9900, 10000)}; }, std::nullopt},
      {"effect ending 1 ms later", [](auto& p) { p.overlays = {highlight("h", 9900, 10001)}; }, K::effects},
      {"effect of 99 ms", [](auto& p) { p.overlays = {highlight("h", 0, 99)}; }, K::effects},
      {"effect id of 128 bytes", [](auto& p) { p.overlays = {highlight(std::string(128, 'e'), 0, 100)}; }, std::nullopt},
      {"effect id of 129 bytes", [](auto& p) { p.overlays = {highlight(std::string(129, 'e'), 0, 100)}; }, K::effects},
      {"two effects of one id", [](auto& p) { p.overlays = {highlight("h", 0, 100), highlight("h", 0, 100)}; }, K::effects},
      {"clip and effect share an id", [](auto& p) { p.overlays = {highlight("c1", 0, 100)}; }, std::nullopt},
      {"two interactions", [](auto& p) { p.overlays = {interaction(), interaction()}; std::get<VideoEditEffect::Interaction>(p.overlays[1].payload).id = "x"; }, K::effects},
      {"interaction of another folder", [](auto& p) { p.overlays = {interaction("/r/other")}; }, K::effects},
      {"following zoom without interaction", [](auto& p) { p.overlays = {following_zoom("z", 0, 1000)}; }, K::effects},
      {"following zoom with interaction", [](auto& p) { p.overlays = {following_zoom("z", 0, 1000), interaction()}; }, std::nullopt},
      {"129 following zooms",
       [](auto& p) {
         p.overlays = {interaction()};
         // The ids run from z0 to z128, so the rule against repeated ids stays out of it, and the
         // interaction above keeps the zooms from being refused for lacking one.
         for (int i = 0; i < 129; ++i) p.overlays.push_back(following_zoom("z" + std::to_string(i), 0, 100));
       },
       K::effects},
      {"cover at the output end", [](auto& p) { p.cover_frame_ms = 10000; }, K::effects},
      {"cover 1 ms before", [](auto& p) { p.cover_frame_ms = 9999; }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = minimal_project();
    c.change(p);
    EXPECT_EQ(kind_of(p), c.kind);
  }
}

TEST(EditorValidate, SessionFolderMustBeTheSessionsOwn) {
  struct Case {
    std::string id;
    std::filesystem::path folder;
    bool valid;
  };
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  // The folder must be absolute, free of .. and spelled like the id, so capitals fail. In the last
  // case id, folder and project agree, and it fails because the name is no UUID.
  const std::vector<Case> cases = {
      {kSessionId, kFolder, true},
      {kSessionId, std::filesystem::path("r") / kSessionId, false},
      {kSessionId, std::filesystem::path("/r/x/..") / kSessionId, false},
      {kSessionId, std::filesystem::path("/r") / upper, false},
      {"not-a-uuid", std::filesystem::path("/r/not-a-uuid"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.native());
    auto p = minimal_project(c.folder);
    // minimal_project() takes the id from the folder name; setting it again keeps the project in
    // step with the id passed to validate() when the folder is spelled in capitals.
    p.source.session_id = c.id;
    EXPECT_EQ(p.validate(c.id, c.folder).has_value(), c.valid);
  }
}

TEST(EditorValidate, OutputLengthsRoundHalfAwayFromZero) {
  struct Case {
    std::uint64_t span;
    double rate;
    std::uint64_t output;
  };
  // 1001 / 2 is 500.5 and goes up to 501, 1000 / 3 is 333.3 and goes down to 333, 100 / 1.5 is
  // 66.7 and goes up to 67, and a rate of 0.5 doubles 10000.
  for (const Case& c : {Case{1001, 2, 501}, Case{1000, 3, 333}, Case{100, 1.5, 67}, Case{10000, 0.5, 20000}}) {
    SCOPED_TRACE(c.span);
    EXPECT_EQ(clip_output_ms(VideoEditClip{"c", 0, c.span, c.rate, 1, {}}), c.output);
  }
  // The output duration bounds effects: 1,000 ms at rate 3 leaves 333 ms.
  auto p = minimal_project();
  p.clips = {{"c", 0, 1000, 3.0, 1, {}}};
  p.overlays = {highlight("h", 233, 333)};
  EXPECT_EQ(kind_of(p), std::nullopt);
  // Moved by 1 ms with the length still at the minimum of 100, so the end at 334 is the sole
  // reason for the refusal.
  p.overlays = {highlight("h", 234, 334)};
  EXPECT_EQ(kind_of(p), ProjectInvalid::effects);
}

TEST(EditorValidate, ColoursAndRectangles) {
  // Six or eight hex digits after the #, in either case; seven digits, a trailing space or a
  // colour name do not pass.
  for (const char* c : {"#1A2B3C", "#1a2b3c80", "#abcdef"}) EXPECT_TRUE(color_is_valid(c)) << c;
  for (const char* c : {"#1A2B3", "#1A2B3C8", "1A2B3C", "#1A2B3G", "#1A2B3C ", "", "red"}) EXPECT_FALSE(color_is_valid(c)) << c;
  EXPECT_TRUE(rect_is_valid(0.98, 0, 0.02, 1));
  // 0.99 + 0.02 is 1.01 and leaves the unit square, where 0.98 + 0.02 just reaches its edge. The
  // next rectangle is too narrow: a side needs at least 0.02.
  EXPECT_FALSE(rect_is_valid(0.99, 0, 0.02, 1));
  EXPECT_FALSE(rect_is_valid(0, 0, 0.0199, 1));
  EXPECT_FALSE(rect_is_valid(-0.0, 0, INFINITY, 1));
}

TEST(EditorValidate, CameraLayerPositions) {
  // recorded_positions is set even when times is empty, because an empty list is refused and an
  // absent one is accepted. The height is a parameter so that a case can spoil a position's
  // rectangle while the layer's own stays valid.
  auto layer = [](std::vector<std::uint64_t> times, double height = 0.25) {
    VideoCameraLayer l{true, {0.1, 0.1, 0.25, 0.25}, VideoCameraShape::rounded, {}, {}, std::vector<VideoCameraPosition>{}};
    for (auto t : times) l.recorded_positions->push_back({t, {0.1, 0.1, 0.25, height}});
    return l;
  };
  // Times 0 to 8191 start at 0, rise strictly and stay below the 10000 used as duration, so the
  // longest list allowed has nothing else against it. The 8192 added next keeps to that too,
  // leaving the count as the fault.
  std::vector<std::uint64_t> many(8192);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i;
  auto too_many = many;
  too_many.push_back(8192);
  struct Case {
    const char* name;
    VideoCameraLayer layer;
    std::uint64_t duration;
    bool valid;
  };
  VideoCameraLayer absent{true, {0.1, 0.1, 0.25, 0.25}, VideoCameraShape::rounded, {}, {}, {}};
  // The first position has to be at 0 and each later one after the one before, so 500 twice fails.
  // The last may lie on the duration itself: 1000 of 1000 passes and 1001 does not.
  const std::vector<Case> cases = {
      {"absent", absent, 1000, true},
      {"empty", layer({}), 1000, false},
      {"first at 1", layer({1, 500}), 1000, false},
      {"repeated time", layer({0, 500, 500}), 1000, false},
      {"at the duration", layer({0, 1000}), 1000, true},
      {"beyond the duration", layer({0, 1001}), 1000, false},
      {"8192 entries", layer(many), 10000, true},
      {"8193 entries", layer(too_many), 10000, false},
      {"rect height 0.019", layer({0}, 0.019), 1000, false},
      {"no time bound", layer({0, 18446744073709551615ull}), std::numeric_limits<std::uint64_t>::max(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.layer.validate(c.duration), c.valid);
  }
}

TEST(EditorValidate, OutputVersions) {
  using VersionChange = std::function<void(VideoOutputVersion&)>;
  struct Case {
    const char* name;
    VersionChange change;
    bool valid;
  };
  auto original = [](std::uint32_t w, std::uint32_t h) {
    return [=](VideoOutputVersion& v) {
      v.canvas.preset = VideoCanvasPreset::original;
      v.canvas.width_pixels = w;
      v.canvas.height_pixels = h;
    };
  };
  // Names are limited in bytes, not characters: 20 characters of three bytes make 60 and pass, 21
  // make 63 and fail. A name of spaces or of a no-break space counts as blank. Canvas sides must
  // be even, so 1081 fails; 7682 is even and fails for being above 7680.
  const std::vector<Case> cases = {
      {"plain", [](auto&) {}, true},
      {"id of 128 bytes", [](auto& v) { v.id = std::string(128, 'i'); }, true},
      {"id of 129 bytes", [](auto& v) { v.id = std::string(129, 'i'); }, false},
      {"empty id", [](auto& v) { v.id.clear(); }, false},
      {"name of 60 bytes", [](auto& v) { v.name = std::string(60, 'n'); }, true},
      {"name of 61 bytes", [](auto& v) { v.name = std::string(61, 'n'); }, false},
      {"name of spaces", [](auto& v) { v.name = "   "; }, false},
      {"name of a no-break space", [](auto& v) { v.name = "\u00a0"; }, false},
      {"name of 20 three-byte characters", [](auto& v) { v.name.clear(); for (int i = 0; i < 20; ++i) v.name += "\u20ac"; }, true},
      {"name of 21 three-byte characters", [](auto& v) { v.name.clear(); for (int i = 0; i < 21; ++i) v.name += "\u20ac"; }, false},
      {"7680 x 4320", [](auto& v) { v.canvas.width_pixels = 7680; v.canvas.height_pixels = 4320; }, true},
      {"7682 wide", [](auto& v) { v.canvas.width_pixels = 7682; }, false},
      {"0 wide", [](auto& v) { v.canvas.width_pixels = 0; }, false},
      {"1081 high", [](auto& v) { v.canvas.height_pixels = 1081; }, false},
      {"manual scale 0.25", [](auto& v) { v.canvas.manual_scale = 0.25; }, true},
      {"manual scale 0.2499 under fit", [](auto& v) { v.canvas.manual_scale = 0.2499; }, false},
      {"offset -1", [](auto& v) { v.canvas.offset_x = -1; }, true},
      {"offset 1.0001", [](auto& v) { v.canvas.offset_y = 1.0001; }, false},
      {"padding 0.4", [](auto& v) { v.canvas.padding = 0.4; }, true},
      {"corner 0.21", [](auto& v) { v.canvas.corner_radius = 0.21; }, false},
      {"angle 360", [](auto& v) { v.canvas.background.angle_degrees = 360; }, true},
      {"angle 360.5", [](auto& v) { v.canvas.background.angle_degrees = 360.5; }, false},
      {"angle -1", [](auto& v) { v.canvas.background.angle_degrees = -1; }, false},
      {"secondary of five digits", [](auto& v) { v.canvas.background.secondary_color = "#12345"; }, false},
      {"secondary with alpha", [](auto& v) { v.canvas.background.secondary_color = "#1a2b3c80"; }, true},
      {"caption 0.2", [](auto& v) { v.caption_style = VideoCaptionStyle{{0, 0.8, 1, 0.2}, 0.2}; }, true},
      {"caption 0.01", [](auto& v) { v.caption_style = VideoCaptionStyle{{0, 0.8, 1, 0.2}, 0.01}; }, false},
      {"caption rect out", [](auto& v) { v.caption_style = VideoCaptionStyle{{0.99, 0.8, 0.02, 0.2}, 0.1}; }, false},
      {"original of the cropped size", original(960, 1080), true},
      {"original two wider", original(962, 1080), false},
      {"camera without a camera recording", [](auto& v) { v.camera = VideoCameraLayer{true, {0, 0, 0.2, 0.2}, {}, {}, {}, {}}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = minimal_project();
    // Half of the 1920 wide source is kept, so an original canvas must be 960 x 1080; 962 is even
    // and within the limits but not the cropped size.
    p.crop = {0, 0, 0.5, 1};
    with_version(p, c.change);
    EXPECT_EQ(output_versions_are_valid(p), c.valid);
  }

  // One project is changed step by step from here on, so the order of the checks matters. Having
  // no list and no active id is valid, but an empty list is refused, with or without an active id.
  auto p = minimal_project();
  EXPECT_TRUE(output_versions_are_valid(p));
  p.output_versions = std::vector<VideoOutputVersion>{};
  EXPECT_FALSE(output_versions_are_valid(p));
  p.active_output_id = "v1";
  EXPECT_FALSE(output_versions_are_valid(p));
  for (int i = 0; i < 8; ++i) p.output_versions->push_back(version("v" + std::to_string(i + 1)));
  EXPECT_TRUE(output_versions_are_valid(p));
  p.output_versions->push_back(version("v9"));
  EXPECT_FALSE(output_versions_are_valid(p));
  // Back to v1 and v2, so the count no longer matters; renaming the second then makes the id
  // repeat.
  p.output_versions->resize(2);
  (*p.output_versions)[1].id = "v1";
  EXPECT_FALSE(output_versions_are_valid(p));
  // v1 alone remains. An active id of v2 then names no version, and leaving it unset is refused as
  // well once there are versions.
  p.output_versions->resize(1);
  p.active_output_id = "v2";
  EXPECT_FALSE(output_versions_are_valid(p));
  p.active_output_id.reset();
  EXPECT_FALSE(output_versions_are_valid(p));

  // 1,920 x 0.3333 = 639.936, rounded down to even: 638.
  p = minimal_project();
  p.crop = {0, 0, 0.3333, 1};
  with_version(p, original(638, 1080));
  EXPECT_TRUE(output_versions_are_valid(p));
}

TEST(EditorValidate, EffectPayloadRules) {
  using E = VideoEditEffect;
  // The builders here fill in valid values and leave open the one under test, so a refused case
  // fails for that value.
  auto text = [](std::string t) { return E{E::Text{"t", 0, 100, {0, 0, 0.5, 0.5}, std::move(t), "#FFFFFF", "#000000", 0.05, {}, {}}}; };
  auto zoom = [](double scale) { return E{E::Zoom{{}, "z", 0, 100, {0.5, 0.5}, scale}}; };
  auto number = [](std::uint16_t v) { return E{E::Number{"n", 0, 100, {0.5, 0.5}, v, "#000000"}}; };
  auto freeze = [](std::uint64_t t) { return E{E::Freeze{"f", 0, 100, t}}; };
  // Tracking is passed as raw JSON because null is accepted while an object, even an empty one, is
  // not.
  auto redaction = [](double strength, core::json::Json tracking) {
    return E{E::Redaction{"r", 0, 100, RedactionMode::blur, {0, 0, 0.5, 0.5}, strength, "#000000", std::move(tracking)}};
  };
  auto with_interaction = [](auto change) {
    E e = interaction();
    change(std::get<E::Interaction>(e.payload));
    return e;
  };
  // Each of these characters takes four bytes in UTF-8 and two units in UTF-16. As 200 pass and
  // 201 fail, the limit counts characters, not the 800 bytes.
  std::string astral;
  for (int i = 0; i < 200; ++i) astral += "\U0001F600";
  struct Case {
    const char* name;
    E effect;
    bool valid;
  };
  // The limits themselves are accepted: scale 1.25 and 4, value 999, cursor size 3. A freeze has
  // to take its frame before the source ends, so 9999 of 10000 passes and 10000 does not. An arrow
  // needs two different ends, and a relative interaction path is refused.
  const std::vector<Case> cases = {
      {"scale 1.25", zoom(1.25), true},
      {"scale 4", zoom(4), true},
      {"scale 1.2499", zoom(1.2499), false},
      {"scale 4.0001", zoom(4.0001), false},
      {"strength 1", redaction(1, nullptr), true},
      {"strength 0.5", redaction(0.5, nullptr), false},
      {"tracking an object", redaction(100, core::json::Json::object()), false},
      {"200 astral characters", text(astral), true},
      {"201 astral characters", text(astral + "\U0001F600"), false},
      {"blank text", text(" \t\u00a0"), false},
      {"arrow to itself", E{E::Arrow{"a", 0, 100, {0.5, 0.5}, {0.5, 0.5}, "#000000", 0.01}}, false},
      {"arrow", E{E::Arrow{"a", 0, 100, {0.5, 0.5}, {0.51, 0.5}, "#000000", 0.01}}, true},
      {"value 0", number(0), false},
      {"value 999", number(999), true},
      {"value 1000", number(1000), false},
      {"freeze at the duration", freeze(10000), false},
      {"freeze 1 ms before", freeze(9999), true},
      {"relative interaction path", with_interaction([](auto& i) { i.source_path = "interaction-events.jsonl"; }), false},
      {"dwell 400", with_interaction([](auto& i) { i.dwell_threshold_ms = 400; }), true},
      {"dwell 3001", with_interaction([](auto& i) { i.dwell_threshold_ms = 3001; }), false},
      {"cursor 3", with_interaction([](auto& i) { i.cursor_size = 3; }), true},
      {"cursor 0.49", with_interaction([](auto& i) { i.cursor_size = 0.49; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.effect.payload_is_valid(10000), c.valid);
  }
  // The id and times sit inside the payload, so the freeze has to hand out its own f and 100
  // through the common call.
  const auto held = freeze(1);
  auto identity = held.identity_and_range();
  EXPECT_EQ(identity.id, "f");
  EXPECT_EQ(identity.end_ms, 100u);
}

}  // namespace
}  // namespace velmora::editor::types

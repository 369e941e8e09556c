/*
 * Checks how a validated edit request and the facts about its media turn into a composition: the
 * render size, the camera ranges and the optional drawing instruction. Each test starts from an
 * Edit, which holds the project as JSON, a FakeMedia in place of real files and the interaction
 * events to hand out. A test changes those first and then calls build, which converts the JSON,
 * passes in the fake media and counts how often the events are read. The resulting composition or
 * failure is compared with fixed values.
 */
#include "video_edit_exporter/composition_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit_exporter {
namespace {

using core::json::Json;
using video_edit::RenderSize;
using video_edit_models::ValidatedVideoEditExportRequest;
namespace fixtures = video_edit_models::testing;

const std::string kCamera = fixtures::kSessionFolder + "/camera.mp4";

// The time range is a start and a length. The frame rate is fixed at 30, and the default transform
// leaves width and height as given.
EditVideoTrack track(std::int64_t w, std::int64_t h, std::int64_t duration_ms, media::AffineTransform t = {}) {
  return {w, h, t, 30, {0, duration_ms}};
}

// Answers from memory, without touching a file. A path missing from assets fails to open as
// invalidMedia, so leaving a recording out shows whether a build depends on opening it.
struct FakeMedia final : EditMedia {
  std::map<std::string, EditAsset> assets;
  // Mutable because the overridden methods are const, yet each request has to be recorded for a
  // test to inspect.
  mutable std::vector<std::vector<std::int64_t>> freeze_requests;

  protocol::NativeResult<EditAsset> open(const std::string& path) const override {
    const auto it = assets.find(path);
    if (it == assets.end()) return std::unexpected(protocol::NativeFailure{VideoEditExportError::invalidMedia});
    return it->second;
  }
  protocol::NativeResult<std::map<std::int64_t, image::Image>> freeze_frames(
      const std::string&, std::span<const std::int64_t> times) const override {
    freeze_requests.emplace_back(times.begin(), times.end());
    return std::map<std::int64_t, image::Image>{};
  }
  protocol::NativeResult<bool> can_copy_clips(const std::string&, std::span<const VideoEditCompositionInsertion>) const override {
    return true;
  }
  protocol::NativeResult<void> render(const RenderJob&, const RenderTarget&) const override { return {}; }
  protocol::NativeResult<void> copy(const std::string&, const BuiltComposition&, const RenderTarget&) const override {
    return {};
  }
};

// Only the visible flag varies. A hidden layer can still supply the cursor path that a following
// zoom needs.
Json interaction(bool visible) {
  return {{"kind", "interaction"}, {"id", "i"}, {"startMs", 0}, {"endMs", 5000},
          {"sourcePath", fixtures::kSessionFolder + "/interaction-events.jsonl"}, {"visible", visible},
          {"cursorVisible", true}, {"cursorSize", 1.0}, {"cursorColor", "#FFFFFF"}, {"cursorShadow", false},
          {"clickVisible", false}, {"clickStyle", "ring"}, {"clickColor", "#FF3B30"}, {"dwellVisible", false},
          {"dwellStyle", "halo"}, {"dwellThresholdMs", 800}, {"shortcutVisible", false}, {"shortcutStyle", "dark"}};
}

// With followCursor set, this zoom depends on recorded cursor events and not just on its center.
const Json kFollowZoom = {{"kind", "zoom"}, {"id", "z"}, {"startMs", 0}, {"endMs", 2000},
                          {"center", {{"x", 0.5}, {"y", 0.5}}}, {"scale", 2.0}, {"followCursor", true}};
// Ends at 1000 ms in a 5000 ms recording, which tells an instruction for the overlay's span apart
// from one for the whole output.
const Json kText = {{"kind", "text"}, {"id", "t"}, {"startMs", 0}, {"endMs", 1000},
                    {"rect", {{"x", 0.1}, {"y", 0.1}, {"width", 0.5}, {"height", 0.1}}}, {"text", "Hi"},
                    {"color", "#FFFFFF"}, {"backgroundColor", "#00000000"}, {"fontScale", 0.05}};

struct Edit {
  Json project = fixtures::parse(fixtures::edit_fixture("minimal-project.json"));
  FakeMedia media;
  std::vector<recording::InteractionEventDTO> events;
  int loads = 0;

  // The asset and the project describe the same 5000 ms recording without audio tracks, so a
  // failure comes from what the test changes.
  Edit() {
    project.erase("addedByANewerEditor");
    media.assets[fixtures::kSourcePath] = {true, 5.0, {track(1920, 1080, 5000)}, 0};
  }

  // Both parts are needed: source.camera describes the recording, the top-level camera places the
  // layer. Registering the asset is left to the test. 4700 ms is 300 ms short of the screen.
  void show_camera(bool visible) {
    project["source"]["camera"] = {{"path", kCamera}, {"durationMs", 4700}, {"widthPixels", 320}, {"heightPixels", 240}};
    project["camera"] = {{"visible", visible},
                         {"rect", {{"x", 0.7}, {"y", 0.05}, {"width", 0.25}, {"height", 0.25}}},
                         {"shape", "rounded"}};
  }

  // Converts the JSON afresh on each call, so a test may change the project and build again; loads
  // keeps counting across those calls.
  protocol::NativeResult<BuiltComposition> build(bool with_camera = false) {
    ValidatedVideoEditExportRequest request;
    request.request.project = fixtures::project_of(project);
    request.source_url = fixtures::kSourcePath;
    if (with_camera) request.camera_url = kCamera;
    return build_composition(request, media, [&](const std::string&) {
      ++loads;
      return protocol::NativeResult<std::vector<recording::InteractionEventDTO>>(events);
    });
  }
};

protocol::NativeFailure failure(VideoEditExportError e) { return protocol::NativeFailure{e}; }

TEST(CompositionBuilder, PlainScreenVideoNeedsNoInstructionAndKeepsItsOrientation) {
  Edit s;
  // This maps x to 1080 - y and y to x, a quarter turn that makes a 1920 x 1080 picture 1080 x
  // 1920.
  s.media.assets[fixtures::kSourcePath].video[0].transform = {0, 1, -1, 0, 1080, 0};
  s.media.assets[kCamera] = {true, 5.0, {track(320, 240, 5000)}, 0};
  s.show_camera(false);
  const auto built = s.build(true);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->instruction, nullptr);
  // The camera could be opened here, but a hidden one still gets no ranges.
  EXPECT_FALSE(built->camera_ranges.has_value());
  EXPECT_EQ(built->render_size, (RenderSize{1080, 1920}));
  EXPECT_TRUE(s.media.freeze_requests.empty());
}

TEST(CompositionBuilder, AnOverlayMakesOneInstructionOverTheWholeOutput) {
  Edit s;
  s.project["overlays"] = Json::array({kText});
  s.show_camera(false);
  // The camera path is given but FakeMedia does not know it, so this build succeeds only if a
  // hidden camera need not open.
  const auto built = s.build(true);
  ASSERT_TRUE(built.has_value());
  ASSERT_NE(built->instruction, nullptr);
  const auto& in = *built->instruction;
  EXPECT_EQ(in.duration_ms, 5000);
  EXPECT_EQ(in.required_source_track_ids, std::vector<std::int32_t>{kScreenTrackId});
  EXPECT_EQ(in.render_size, (RenderSize{1920, 1080}));
  EXPECT_FALSE(in.camera_track_id.has_value());
  EXPECT_TRUE(in.camera.has_value());  // the hidden layer still travels
  EXPECT_EQ(s.loads, 0);
}

TEST(CompositionBuilder, CameraRangesAreClampedPerClip) {
  Edit s;
  s.media.assets[kCamera] = {true, 4.7, {track(320, 240, 4700)}, 0};
  s.show_camera(true);
  s.project["clips"] = Json::array({{{"id", "a"}, {"sourceStartMs", 0}, {"sourceEndMs", 1000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}},
                                    {{"id", "b"}, {"sourceStartMs", 3000}, {"sourceEndMs", 5000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}}});
  const auto built = s.build(true);
  ASSERT_TRUE(built.has_value());
  // Ranges hold a start and a length. Clip b runs from 3000 to 5000 and the camera ends at 4700,
  // so 1700 ms remain.
  EXPECT_EQ(*built->camera_ranges, (std::vector<TimeRangeMs>{{0, 1000}, {3000, 1700}}));
  EXPECT_EQ(built->instruction->required_source_track_ids, (std::vector<std::int32_t>{kScreenTrackId, kCameraTrackId}));

  // This clip starts at 4800, past the camera's end at 4700. With no overlap at all the build
  // fails instead of dropping the camera.
  s.project["clips"] = Json::array({{{"id", "late"}, {"sourceStartMs", 4800}, {"sourceEndMs", 5000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}}});
  EXPECT_EQ(s.build(true).error(), failure(VideoEditExportError::invalidMedia));
}

TEST(CompositionBuilder, RefusesMediaAndEventsThatDoNotFitTheProject) {
  recording::InteractionClickEvent click;
  click.timestamp_ms = 100;
  recording::InteractionCursorEvent cursor;
  cursor.timestamp_ms = 100;
  // An empty error means the build must succeed; loads is how often the events must have been read
  // by then.
  struct Case {
    const char* name;
    std::function<void(Edit&)> change;
    std::optional<VideoEditExportError> error;
    int loads;
  };
  const Case cases[] = {
      {"not composable", [](Edit& s) { s.media.assets[fixtures::kSourcePath].composable = false; }, VideoEditExportError::invalidMedia, 0},
      {"no duration", [](Edit& s) { s.media.assets[fixtures::kSourcePath].duration_seconds.reset(); }, VideoEditExportError::invalidMedia, 0},
      {"no video", [](Edit& s) { s.media.assets[fixtures::kSourcePath].video.clear(); }, VideoEditExportError::invalidMedia, 0},
      {"unlisted audio track", [](Edit& s) { s.media.assets[fixtures::kSourcePath].audio_track_count = 1; }, VideoEditExportError::invalidMedia, 0},
      {"follow without interaction", [](Edit& s) { s.project["overlays"] = Json::array({kFollowZoom}); }, VideoEditExportError::invalidProject, 0},
      {"follow with clicks only",
       [&](Edit& s) {
         // The hidden layer is read because the zoom follows the cursor, but click events alone do
         // not satisfy it.
         s.project["overlays"] = Json::array({kFollowZoom, interaction(false)});
         s.events = {{click}};
       },
       VideoEditExportError::invalidProject, 1},
      {"follow with a cursor",
       [&](Edit& s) {
         // The same two layers pass once a single cursor event is present.
         s.project["overlays"] = Json::array({kFollowZoom, interaction(false)});
         s.events = {{cursor}};
       },
       std::nullopt, 1},
      {"hidden interaction is not read", [](Edit& s) { s.project["overlays"] = Json::array({interaction(false)}); }, std::nullopt, 0},
      {"visible interaction is read", [](Edit& s) { s.project["overlays"] = Json::array({interaction(true)}); }, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Edit for each case keeps changes and the load count from carrying over.
    Edit s;
    c.change(s);
    const auto built = s.build();
    if (c.error) {
      ASSERT_FALSE(built.has_value());
      EXPECT_EQ(built.error(), failure(*c.error));
    } else {
      EXPECT_TRUE(built.has_value());
    }
    EXPECT_EQ(s.loads, c.loads);
  }
}

}  // namespace
}  // namespace velmora::native::video_edit_exporter

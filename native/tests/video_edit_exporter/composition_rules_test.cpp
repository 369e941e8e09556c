/*
 * Checks the small rules that decide how an edit is exported: whether frames must be redrawn or
 * media re-encoded, the output frame rate, whether the listed audio tracks fit the file, which
 * part of a camera recording a clip can use, and which still frames to fetch. The rules are plain
 * functions of their arguments, so the tests share no state and open no media.
 */
#include "video_edit_exporter/composition_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit_exporter {
namespace {

using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditProjectDTO;
namespace fixtures = video_edit_models::testing;

video_edit_models::VideoCameraLayerDTO camera(bool visible) {
  video_edit_models::VideoCameraLayerDTO layer;
  layer.visible = visible;
  return layer;
}

VideoEditProjectDTO minimal() {
  return fixtures::project_of(fixtures::parse(fixtures::edit_fixture("minimal-project.json")));
}

TEST(CompositionRules, CompositorAndTranscodingFollowWhatTheOutputChanges) {
  struct Case {
    const char* name;
    std::function<void(VideoEditProjectDTO&)> change;
    bool compositor;
    bool transcoding;
  };
  // Changing the picture needs both, changing only sound or speed needs transcoding alone, and a
  // hidden camera needs neither.
  const Case cases[] = {
      {"untouched", [](auto&) {}, false, false},
      {"crop", [](auto& p) { p.crop = {0.25, 0.25, 0.5, 0.5}; }, true, true},
      {"overlay", [](auto& p) { p.overlays.push_back(video_edit_models::FreezeVideoEffectDTO{}); }, true, true},
      {"visible camera", [](auto& p) { p.camera = camera(true); }, true, true},
      {"hidden camera", [](auto& p) { p.camera = camera(false); }, false, false},
      {"volume", [](auto& p) { p.clips[0].volume = 0.5; }, false, true},
      {"rate", [](auto& p) { p.clips[0].rate = 2; }, false, true},
      {"mute", [](auto& p) { p.clips[0].muted_roles = {VideoEditAudioRole::microphone}; }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The change edits the project in place, so each case needs its own copy.
    VideoEditProjectDTO p = minimal();
    c.change(p);
    EXPECT_EQ(requires_custom_compositor(p), c.compositor);
    EXPECT_EQ(requires_transcoding(p), c.transcoding);
  }
}

TEST(CompositionRules, FrameRateIsSixtyFromFiftyFramesUp) {
  // The switch lies exactly at 50. Not-a-number compares false with any limit and has to end up at
  // 30.
  const std::pair<double, int> cases[] = {{59.94, 60}, {50.0, 60}, {49.9, 30}, {30, 30}, {24, 30}, {std::nan(""), 30}};
  for (const auto& [rate, fps] : cases) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(output_frames_per_second(rate), fps);
  }
}

TEST(CompositionRules, AudioTrackIndexesMustNameEveryTrackOfTheFile) {
  VideoEditProjectDTO p = minimal();
  EXPECT_TRUE(audio_tracks_match(p, 0));
  EXPECT_FALSE(audio_tracks_match(p, 1));
  p.source.audio_tracks = {{0, VideoEditAudioRole::system}, {1, VideoEditAudioRole::microphone}};
  EXPECT_TRUE(audio_tracks_match(p, 2));
  EXPECT_FALSE(audio_tracks_match(p, 3));
  // Two tracks listed as 0 and 2 leave index 1 unnamed, so a matching count is not enough.
  p.source.audio_tracks[1].source_track_index = 2;
  EXPECT_FALSE(audio_tracks_match(p, 2));
}

TEST(CompositionRules, CameraRangeIsClampedToTheCameraRecording) {
  // Ranges hold a start and a length. {3000, 2000} ends at 5000 and is cut at 4700, leaving 1700.
  // {0, 1000} against a range starting at 200 keeps 200 to 1000, so 800. A start past the end
  // leaves nothing.
  const TimeRangeMs camera{0, 4700};
  EXPECT_EQ(clamp_range({3000, 2000}, camera), (TimeRangeMs{3000, 1700}));
  EXPECT_EQ(clamp_range({0, 1000}, {200, 5000}), (TimeRangeMs{200, 800}));
  EXPECT_EQ(clamp_range({5000, 1000}, camera), std::nullopt);
}

TEST(CompositionRules, FreezeTimesAreDistinctAndAscending) {
  std::vector<video_edit_models::VideoEditEffectDTO> effects;
  for (const std::int64_t t : {1500, 400, 1500}) {
    video_edit_models::FreezeVideoEffectDTO freeze;
    freeze.source_time_ms = t;
    effects.emplace_back(freeze);
  }
  // A zoom has no still frame to fetch and must be passed over.
  effects.emplace_back(video_edit_models::ZoomVideoEffectDTO{});
  EXPECT_EQ(freeze_times(effects), (std::vector<std::int64_t>{400, 1500}));
}

}  // namespace
}  // namespace velmora::native::video_edit_exporter

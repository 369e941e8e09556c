/*
 * Checks the timing and audio plan made from a project: where each clip lands in the output, how
 * long it lasts there, and the gain of each audio track during it. Two helpers put clips and
 * tracks on top of a shared fixture, so a test states only what matters to it. A project that
 * fails validation yields that error instead of a plan.
 */
#include "video_edit_exporter/composition_plan.h"

#include <gtest/gtest.h>

#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit_exporter {
namespace {

using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditAudioTrackDTO;
using video_edit_models::VideoEditClipDTO;
using video_edit_models::VideoEditProjectDTO;
namespace fixtures = video_edit_models::testing;

// The default length of 10000 ms leaves room for the clips used here, whose ends reach 9000 at
// most.
VideoEditProjectDTO project(std::vector<VideoEditClipDTO> clips, std::vector<VideoEditAudioTrackDTO> tracks = {},
                            std::int64_t duration_ms = 10'000) {
  VideoEditProjectDTO p = fixtures::project_of(fixtures::parse(fixtures::edit_fixture("minimal-project.json")));
  p.source.duration_ms = duration_ms;
  p.clips = std::move(clips);
  p.source.audio_tracks = std::move(tracks);
  return p;
}

// The id is made from the start, so clips of one project need different starts to get different
// ids.
VideoEditClipDTO clip(std::int64_t start, std::int64_t end, double rate = 1, double volume = 1,
                      std::vector<VideoEditAudioRole> muted = {}) {
  return {"c" + std::to_string(start), start, end, rate, volume, std::move(muted)};
}

TEST(CompositionPlan, ClipsLandBackToBackAtTheirRatesRoundedPerClip) {
  struct Case {
    const char* name;
    std::vector<VideoEditClipDTO> clips;
    std::vector<VideoEditCompositionInsertion> insertions;
    std::int64_t duration;
  };
  // An insertion reads as source start and length, output start, output length and rate. Lengths
  // are rounded before the next clip is placed: 101 ms at rate 2 is 50.5, so 51, and 100 ms at
  // rate 3 follows at 51 for 33, giving 84 in all.
  const Case cases[] = {
      {"whole source", {clip(0, 5000)}, {{{0, 5000}, 0, 5000, 1}}, 5000},
      {"gap in the source is gone",
       {clip(2000, 3000), clip(8000, 9000, 2)},
       {{{2000, 1000}, 0, 1000, 1}, {{8000, 1000}, 1000, 500, 2}},
       1500},
      {"late first clip starts at 0", {clip(4000, 5000)}, {{{4000, 1000}, 0, 1000, 1}}, 1000},
      {"halves away from zero", {clip(0, 101, 2), clip(200, 300, 3)}, {{{0, 101}, 0, 51, 2}, {{200, 100}, 51, 33, 3}}, 84},
      {"rate 1.5 and 0.5", {clip(0, 1000, 1.5), clip(1000, 2000, 0.5)}, {{{0, 1000}, 0, 667, 1.5}, {{1000, 1000}, 667, 2000, 0.5}}, 2667},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = VideoEditCompositionPlan::build(project(c.clips));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->insertions, c.insertions);
    EXPECT_EQ(plan->duration_ms, c.duration);
    EXPECT_TRUE(plan->audio_instructions.empty());
  }
}

TEST(CompositionPlan, EachClipSetsEveryTrackToItsVolumeOrSilenceForAMutedRole) {
  const std::vector<VideoEditAudioTrackDTO> tracks = {{0, VideoEditAudioRole::system}, {1, VideoEditAudioRole::microphone}};
  const auto plan = VideoEditCompositionPlan::build(
      project({clip(0, 1000, 1, 1.5, {VideoEditAudioRole::microphone}), clip(1000, 2000, 2, 0)}, tracks));
  ASSERT_TRUE(plan.has_value());
  // Ranges are in output time: the second clip's 1000 ms at rate 2 fill 500 ms from 1000. A volume
  // above 1 is kept as it is, and a muted role gets 0 whatever the volume.
  const std::vector<VideoEditAudioInstruction> expected = {
      {0, VideoEditAudioRole::system, {0, 1000}, 1.5f},
      {1, VideoEditAudioRole::microphone, {0, 1000}, 0.0f},
      {0, VideoEditAudioRole::system, {1000, 500}, 0.0f},
      {1, VideoEditAudioRole::microphone, {1000, 500}, 0.0f},
  };
  EXPECT_EQ(plan->audio_instructions, expected);
}

TEST(CompositionPlan, AProjectThatFailsValidationGivesThatError) {
  VideoEditProjectDTO bad = project({clip(0, 5000)});
  bad.crop.width = 0.01;
  EXPECT_EQ(VideoEditCompositionPlan::build(bad).error(), VideoEditExportError::invalidCrop);
  EXPECT_EQ(VideoEditCompositionPlan::build(project({})).error(), VideoEditExportError::invalidProject);
  // 1.25 is refused although it lies between the accepted 1 and 1.5, so being within range is not
  // enough for a rate.
  EXPECT_EQ(VideoEditCompositionPlan::build(project({clip(0, 5000, 1.25)})).error(), VideoEditExportError::invalidProject);
}

}  // namespace
}  // namespace velmora::native::video_edit_exporter

/*
 * Pins the time limits of the helper commands in seconds, some fixed and some growing with the
 * length of the media. A small builder lays clips end to end over a source, and one table compares
 * each computed limit with a number worked out by hand.
 */
#include <gtest/gtest.h>

#include "editor/helper/time_limits.h"

namespace velmora::editor::helper {
namespace {

// Each clip is given as its source length and rate. Two clips of 5,400,000 ms become 0 to
// 5,400,000 and 5,400,000 to 10,800,000.
types::VideoEditProject project_of(std::uint64_t duration_ms, std::vector<std::pair<std::uint64_t, double>> clips,
                                   bool narration) {
  types::VideoEditProject project;
  project.source.duration_ms = duration_ms;
  std::uint64_t start = 0;
  for (const auto& [length, rate] : clips) {
    types::VideoEditClip clip;
    clip.source_start_ms = start;
    clip.source_end_ms = start + length;
    clip.rate = rate;
    project.clips.push_back(clip);
    start += length;
  }
  if (narration) project.narration_audio = types::NarrationAudioSettings{0.5};
  return project;
}

TEST(EditorHelperTimeLimits, FixedAndGrowingLimits) {
  using C = EditorHelperCommand;
  struct Case {
    const char* name;
    C command;
    types::VideoEditProject project;
    std::int64_t seconds;
  };
  // Captions grow by whole chunks: 7,200,000 ms in 144 chunks is 50 s each, and 11,088 / 144 = 77
  // s are allowed per chunk. One more millisecond opens chunk 145, and 145 * 77 = 11,165.
  const Case cases[] = {
      {"inspection", C::inspect_edit_source, project_of(86'400'000, {}, false), 20},
      {"waveform", C::audio_waveform, project_of(86'400'000, {}, false), 300},
      {"gif", C::export_gif, project_of(86'400'000, {}, false), 7'200},
      {"captions of 10 min", C::transcribe_captions, project_of(600'000, {}, false), 7'200},
      {"captions of 144 chunks", C::transcribe_captions, project_of(7'200'000, {}, false), 11'088},
      {"captions of one ms past 144 chunks", C::transcribe_captions, project_of(7'200'001, {}, false), 11'165},
      {"narration of 1 h", C::prepare_narration, project_of(3'600'000, {}, false), 7'200},
      {"narration of 24 h", C::prepare_narration, project_of(86'400'000, {}, false), 95'040},
      {"short export", C::export_edit, project_of(600'000, {{600'000, 1}}, false), 7'200},
      {"export of 3 h at half speed", C::export_edit, project_of(10'800'000, {{10'800'000, 2}}, false), 7'200},
      {"export of 3 h", C::export_edit, project_of(10'800'000, {{5'400'000, 1}, {5'400'000, 1}}, false), 11'880},
      {"export of 3 h with narration", C::export_edit, project_of(10'800'000, {{10'800'000, 1}}, true), 23'760},
      {"slowed export", C::export_edit, project_of(4'000'000, {{4'000'000, 0.5}}, false), 8'800},
  };
  // Exports follow the edited length, not the source: 4,000 s at rate 0.5 play for 8,000 s, and
  // 1.1 times that is 8,800. Narration doubles the 11,880 s of a 3 h export. Results below 7,200 s
  // are raised to it, such as 5,400 * 1.1 = 5,940.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(helper_time_limit(c.command, c.project).count(), c.seconds);
  }
}

}  // namespace
}  // namespace velmora::editor::helper

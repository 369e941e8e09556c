/*
 * Pins down the text and hash that identify a prepared narration. Most cases start from base(),
 * change one property of the project and compare the settings text, which is built without any
 * file. The last test covers the file side: the key is one SHA-256 over the recording's bytes with
 * that same text appended, so a change in either gives another key.
 */
#include "media_exports/narration_cache_key.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/media_samples.h"
#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::media_exports {
namespace {

using native::testing::shell_output;
using native::testing::TempFolder;
using native::testing::write_file;
using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditProjectDTO;
namespace fixtures = video_edit_models::testing;

VideoEditProjectDTO base() {
  VideoEditProjectDTO p = fixtures::golden_project();
  p.narration_audio = video_edit_models::NarrationAudioSettingsDTO{1.0};
  p.clips[0].muted_roles = {VideoEditAudioRole::microphone};       // 0..6000
  p.clips[1].muted_roles = {VideoEditAudioRole::microphone};       // 6000..9000
  // Copied after its mutes are set, so the third clip mutes the microphone too. Its range
  // 9500..9800 starts 500 ms after the second ends and stays a span of its own.
  p.clips.push_back(p.clips[0]);
  p.clips[2].source_start_ms = 9500;
  p.clips[2].source_end_ms = 9800;
  return p;
}

TEST(NarrationCacheKey, SettingsTextNamesStrengthMergedMutesAndRolesByIndex) {
  // 0..6000 and 6000..9000 touch and become 0-9000.
  EXPECT_EQ(narration_key_settings(base()), R"({"strength":1}muted:0-9000;muted:9500-9800;1:system;2:microphone;)");
  VideoEditProjectDTO none = base();
  none.narration_audio.reset();
  none.clips.clear();
  none.source.audio_tracks.clear();
  EXPECT_EQ(narration_key_settings(none), "null");
}

TEST(NarrationCacheKey, ChangesExactlyWithWhatShapesTheResult) {
  using Change = std::function<void(VideoEditProjectDTO&)>;
  struct Case {
    const char* name;
    Change change;
    bool changes_key;
  };
  // The system-only clip covers 9900..10000, outside the microphone mutes, so counting it would
  // add a span and change the text. The range 100..200 lies within 0..6000 and vanishes in the
  // merge.
  const Case cases[] = {
      {"strength", [](auto& p) { p.narration_audio->strength = 0.5; }, true},
      {"a muted range", [](auto& p) { p.clips[2].source_end_ms = 9900; }, true},
      {"a track's role", [](auto& p) { p.source.audio_tracks[0].role = VideoEditAudioRole::mixed; }, true},
      {"muting clips reordered", [](auto& p) { std::swap(p.clips[0], p.clips[2]); }, false},
      {"audio tracks reordered", [](auto& p) { std::swap(p.source.audio_tracks[0], p.source.audio_tracks[1]); }, false},
      {"rate and volume", [](auto& p) {
         p.clips[0].rate = 2;
         p.clips[1].volume = 0.1;
       }, false},
      {"a clip muting only system audio",
       [](auto& p) {
         p.clips.push_back(p.clips[0]);
         p.clips.back().muted_roles = {VideoEditAudioRole::system};
         p.clips.back().source_start_ms = 9900;
         p.clips.back().source_end_ms = 10000;
       },
       false},
      {"a muted range inside another", [](auto& p) {
         p.clips.push_back(p.clips[0]);
         p.clips.back().source_start_ms = 100;
         p.clips.back().source_end_ms = 200;
       }, false},
  };
  const std::string before = narration_key_settings(base());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoEditProjectDTO p = base();
    c.change(p);
    EXPECT_EQ(narration_key_settings(p) != before, c.changes_key);
  }
}

TEST(NarrationCacheKey, IsTheSha256OfTheRecordingFollowedByTheSettings) {
  const TempFolder folder;
  const std::string recording = folder.file("recording.mp4");
  // More than one 1 MiB read.
  std::string bytes(3 * 1048576 + 17, '\0');
  // The pattern repeats after 251 bytes, which does not divide 1 MiB, so chunks read twice or in
  // the wrong order would change the hash.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  write_file(recording, bytes);
  write_file(folder.file("whole"), bytes + narration_key_settings(base()));
  const auto expected = shell_output("sha256sum " + folder.file("whole"));
  ASSERT_TRUE(expected);

  const auto key = blocking::narration_cache_key(recording, base());
  ASSERT_TRUE(key);
  // sha256sum prints 64 hex digits, then the file name.
  EXPECT_EQ(*key, expected->substr(0, 64));

  // A recording that cannot be read is a failure, not a hash of the settings alone.
  EXPECT_FALSE(blocking::narration_cache_key(folder.file("missing.mp4"), base()));
}

}  // namespace
}  // namespace velmora::native::media_exports

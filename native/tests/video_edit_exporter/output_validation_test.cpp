/*
 * Checks validate_output against a hand-built description of a written movie, with no real file
 * involved. good() supplies a description that passes, and each refusal case damages one property
 * of a fresh copy or asks for another codec. The accepted path returns a measured payload, while
 * the refusals listed in the table end in the same exportFailed failure.
 */
#include "video_edit_exporter/output_validation.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::native::video_edit_exporter {
namespace {

using protocol::VideoEditExportError;
using video_edit_models::RecordingCodec;

// Tests change their own copy. The duration is deliberately not a whole number of milliseconds, so
// that rounding shows in the payload.
WrittenMedia good() {
  WrittenMedia m;
  m.regular_file = true;
  m.size_bytes = 4096;
  m.duration_seconds = 12.3456;
  m.video = {{"avc1", 1920, 1080, {}}};
  m.audio_is_aac = {true, true};
  return m;
}

TEST(OutputValidation, MeasuresThePayloadOnTheCheckedFile) {
  const auto payload = validate_output(good(), "/x/.t.mp4", {1920, 1080}, RecordingCodec::h264);
  ASSERT_TRUE(payload.has_value());
  // 12.3456 s is 12,345.6 ms and is reported as 12,346, so the duration is rounded rather than cut
  // off.
  EXPECT_EQ(*payload, (video_edit_models::VideoEditExportPayload{"/x/.t.mp4", 12346, 1920, 1080, 4096}));
  // The requested size may be fractional: 1080 written rows still satisfy a request for 1079.5.
  EXPECT_TRUE(validate_output(good(), "/x/.t.mp4", {1920, 1079.5}, RecordingCodec::h264).has_value());
}

TEST(OutputValidation, RefusesWhatIsNotTheExpectedMovie) {
  struct Case {
    const char* name;
    std::function<void(WrittenMedia&)> change;
    RecordingCodec codec = RecordingCodec::h264;
  };
  const Case cases[] = {
      {"empty", [](auto& m) { m.size_bytes = 0; }},
      {"folder", [](auto& m) { m.regular_file = false; }},
      {"no duration", [](auto& m) { m.duration_seconds.reset(); }},
      {"zero duration", [](auto& m) { m.duration_seconds = 0; }},
      {"no video", [](auto& m) { m.video.clear(); }},
      {"hevc expected", [](auto&) {}, RecordingCodec::hevc},
      {"h264 expected", [](auto& m) { m.video[0].codec_tag = "hvc1"; }},
      {"turned a quarter", [](auto& m) { m.video[0].transform = {0, 1, -1, 0, 1080, 0}; }},
      {"other size", [](auto& m) { m.video[0].width = 1918; }},
      {"pcm audio", [](auto& m) { m.audio_is_aac[1] = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WrittenMedia m = good();
    c.change(m);
    const auto result = validate_output(m, "/x/.t.mp4", {1920, 1080}, c.codec);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), protocol::NativeFailure{VideoEditExportError::exportFailed});
  }
  WrittenMedia silent = good();
  silent.audio_is_aac.clear();
  EXPECT_TRUE(validate_output(silent, "/x/.t.mp4", {1920, 1080}, RecordingCodec::h264).has_value());
}

}  // namespace
}  // namespace velmora::native::video_edit_exporter

/*
 * Checks the path of an audio waveform from request to result: a request encoded for a helper
 * program, the reply it prints, and the editor command that joins the two. The first two tests
 * call the encoder and the decoder directly with a fixed session id and source path. The last runs
 * the command against a shell script that takes the helper's place, so each script must be written
 * before the command starts.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "editor/commands/audio_waveform_load.h"
#include "editor_job_fixture.h"

namespace velmora::editor::helper {
namespace {

namespace fs = std::filesystem;
using testing::EditorJobFixture;

const std::string kId = testing::kSessionId;
// The encoder judges this path by its form and its match with the session id; the tests create no
// file there.
const fs::path kSource = fs::path("/r") / kId / "recording.mp4";

// Repeats the value as raw JSON text, so that spellings such as -0.0 reach the decoder unchanged.
// A count of 3 gives [0.5,0.5,0.5], and 0 gives [].
std::string amplitudes(std::size_t count, const std::string& value = "0.5") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + value;
  return out + "]";
}

// The declared count is separate from the values, so that a case can make them disagree. The path
// is inserted without JSON escaping and must not contain quotes or backslashes.
std::string reply(const std::string& path, std::size_t count, const std::string& values) {
  return R"({"schemaVersion":1,"ok":true,"data":{"sourcePath":")" + path + R"(","sampleCount":)" +
         std::to_string(count) + R"(,"amplitudes":)" + values + "}}";
}

TEST(AudioWaveform, RequestNamesOnlyTheSessionsRecording) {
  auto text = encode_waveform_request(kId, kSource, 64);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"sessionId":")" + kId + R"(","sourcePath":")" + kSource.string() + R"(","sampleCount":64})");
  struct Case {
    const char* name;
    std::string id;
    fs::path source;
    std::uint64_t count;
  };
  // Counts from 64 to 2,048 are accepted, both ends included, so the first two rows lie one step
  // outside. The row with a malformed id uses a path that matches it, leaving the id's form as the
  // reason for refusal. The parent step would lead back to the right file but is refused all the
  // same.
  const Case refused[] = {
      {"63 samples", kId, kSource, 63},
      {"2,049 samples", kId, kSource, 2049},
      {"not a UUID", "session", fs::path("/r/session/recording.mp4"), 64},
      {"relative", kId, fs::path(kId) / "recording.mp4", 64},
      {"parent step", kId, fs::path("/r") / kId / ".." / kId / "recording.mp4", 64},
      {"another file", kId, fs::path("/r") / kId / "screen.mp4", 64},
      {"another session's folder", kId, fs::path("/r") / core::Uuid::v4().to_string() / "recording.mp4", 64},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto refusal = encode_waveform_request(c.id, c.source, c.count);
    ASSERT_FALSE(refusal.has_value());
    EXPECT_EQ(refusal.error(), platform::VideoEditorProviderError::InvalidRequest);
  }
  EXPECT_TRUE(encode_waveform_request(kId, kSource, 2048).has_value());
}

TEST(AudioWaveform, ReplyChecks) {
  // Pads a valid reply with trailing spaces, which JSON allows, so that size is all that sets it
  // apart from the valid row. The reply must be shorter than the limit, or the unsigned
  // subtraction would wrap.
  const std::string at_limit = [] {
    std::string r = reply(kSource.string(), 64, amplitudes(64));
    return r + std::string(platform::kEditorOutputLimit - r.size(), ' ');
  }();
  struct Case {
    const char* name;
    std::string output;
    std::optional<platform::VideoEditorProviderError> error;
  };
  // Amplitudes must lie between 0 and 1; negative zero passes because it equals zero. The source
  // is compared after normalising, so a doubled slash or a dot step does no harm. The differing
  // count declares 64 values but carries 65.
  const Case cases[] = {
      {"valid", reply(kSource.string(), 64, amplitudes(64)), std::nullopt},
      {"same path, other spelling", reply("/r//" + kId + "/./recording.mp4", 64, amplitudes(64)), std::nullopt},
      {"negative zero", reply(kSource.string(), 64, amplitudes(64, "-0.0")), std::nullopt},
      {"exactly 65,536 bytes", at_limit, std::nullopt},
      {"65,537 bytes", at_limit + " ", platform::VideoEditorProviderError::ResponseTooLarge},
      {"count differs", reply(kSource.string(), 64, amplitudes(65)), platform::VideoEditorProviderError::InvalidResponse},
      {"above one", reply(kSource.string(), 64, amplitudes(64, "1.5")), platform::VideoEditorProviderError::InvalidResponse},
      {"negative", reply(kSource.string(), 64, amplitudes(64, "-0.1")), platform::VideoEditorProviderError::InvalidResponse},
      {"another source", reply("/r/" + kId + "/screen.mp4", 64, amplitudes(64)),
       platform::VideoEditorProviderError::InvalidResponse},
      {"error envelope",
       R"({"schemaVersion":1,"ok":false,"error":{"code":"invalidRequest","message":"no","recoverable":true}})",
       platform::VideoEditorProviderError::InvalidResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_waveform_response(c.output, kSource);
    if (c.error) {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), *c.error);
    } else {
      ASSERT_TRUE(decoded.has_value()) << static_cast<int>(decoded.error());
      EXPECT_EQ(decoded->amplitudes.size(), 64u);
    }
  }
}

using WaveformJobs = EditorJobFixture;

TEST_F(WaveformJobs, TheCommandChecksTheResolutionFirstAndAsksTheHelper) {
  // The session id is invalid as well, so getting the resolution message shows that the count is
  // checked before the session.
  for (std::uint64_t count : {63u, 2049u}) {
    SCOPED_TRACE(count);
    auto refused = run_on_io(commands::load_video_audio_waveform(context, "not-a-session", count));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "The audio waveform resolution is invalid.");
  }

  const fs::path source = session.folder() / "recording.mp4";
  const fs::path arguments = scripts / "arguments";
  // The script stores each argument on a line of its own, then prints the reply. The single quotes
  // keep the shell from changing the JSON, but a path containing one would break the script.
  helper_script("printf '%s\\n' \"$@\" > '" + arguments.string() + "'\nprintf '%s' '" +
                reply(source.string(), 64, amplitudes(64, "0.25")) + "'");
  auto waveform = run_on_io(commands::load_video_audio_waveform(context, session.id(), 64));
  ASSERT_TRUE(waveform.has_value()) << waveform.error().message;
  EXPECT_EQ(core::json::write(to_json(*waveform)).value(),
            R"({"sourcePath":")" + source.string() + R"(","sampleCount":64,"amplitudes":)" + amplitudes(64, "0.25") + "}");
  std::ifstream in(arguments);
  std::string command, flag, encoded;
  std::getline(in, command);
  std::getline(in, flag);
  std::getline(in, encoded);
  EXPECT_EQ(command, "audio-waveform");
  EXPECT_EQ(flag, "--request-json");
  // The request travels as one base64 argument, so it is decoded before its JSON is compared.
  auto decoded = core::base64::decode(encoded);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()),
            R"({"sessionId":")" + session.id() + R"(","sourcePath":")" + source.string() + R"(","sampleCount":64})");

  // The values of 2 are above the allowed 1, so the reply is well-formed JSON that the decoder
  // refuses. The caller gets the general message about opening the recording.
  helper_script("printf '%s' '" + reply(source.string(), 64, amplitudes(64, "2")) + "'");
  auto invalid = run_on_io(commands::load_video_audio_waveform(context, session.id(), 64));
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message, "The recording could not be opened for video editing.");
}

}  // namespace
}  // namespace velmora::editor::helper

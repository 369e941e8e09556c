// The audio waveform: slot peaks on their own, the request checks, and
// audio-waveform run as a process on recordings made here with ffmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "core/base64.h"
#include "core/json.h"
#include "media_exports/audio_waveform_service.h"
#include "support/helper_process.h"
#include "support/media_samples.h"

namespace velmora::native::media_exports {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using native::testing::run_helper;
using native::testing::shell_output;
using native::testing::TempFolder;

// Serves both as the session id in requests and as the name of the folder that holds the
// recording. The two have to be the same text: a path whose folder spells the id in capitals is
// refused.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(WaveformSlots, EachSlotKeepsTheLoudestPeakOfTheBuffersThatTouchIt) {
  struct Buffer {
    double start, length;
    std::vector<float> samples;
  };
  // Four slots over 4 s make each slot one second wide, so a buffer's start and end in seconds
  // give its slots directly.
  struct Case {
    const char* name;
    std::vector<Buffer> buffers;
    std::vector<double> slots;  // four slots over 4 s
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Both ends of a buffer are rounded down to a slot and the end slot is included: from 1.5 for 2
  // s ends at 3.5, which marks slots 1, 2 and 3, and from 0 for 1 s ends at 1, which marks slots 0
  // and 1. Expected values such as 0.25 and 0.625 are exact in float and double, so they can be
  // compared without a tolerance.
  const Case cases[] = {
      {"negative samples count by size", {{0, 0.5, {0.1f, -0.5f}}}, {0.5, 0, 0, 0}},
      {"an end on a boundary marks the next slot", {{0, 1, {0.25f}}}, {0.25, 0.25, 0, 0}},
      {"a buffer over three slots", {{1.5, 2, {0.5f}}}, {0, 0.5, 0.5, 0.5}},
      {"above full scale gives 1", {{3.2, 0.1, {1.7f}}}, {0, 0, 0, 1}},
      {"not-a-number and infinity are ignored", {{0, 0.5, {nan, inf, 0.25f}}}, {0.25, 0, 0, 0}},
      {"silence marks nothing", {{0, 4, {0.0f, -0.0f}}}, {0, 0, 0, 0}},
      {"the louder of two tracks", {{0, 0.5, {0.25f}}, {0.2, 0.5, {0.625f}}, {0.4, 0.1, {0.375f}}}, {0.625, 0, 0, 0}},
      {"a negative start counts as 0, the end is clamped", {{-5, 100, {0.5f}}}, {0.5, 0.5, 0.5, 0.5}},
      {"far past the end lands in the last slot", {{1e300, 1, {0.5f}}}, {0, 0, 0, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> amplitudes(4, 0.0);
    // All buffers of a case go into the same vector, so a slot may only rise: 0.25, then 0.625,
    // then 0.375 leaves 0.625.
    for (const auto& b : c.buffers) raise_slots(amplitudes, 4.0, WaveformBuffer{b.start, b.length, b.samples});
    EXPECT_EQ(amplitudes, c.slots);
  }
}

TEST(AudioWaveformRequest, ChecksIdentifierThenCountThenPath) {
  const std::string good = std::string("/data/") + kId + "/recording.mp4";
  struct Case {
    std::string id;
    std::string path;
    std::int64_t count;
    std::optional<protocol::AudioWaveformRequestError> error;
  };
  // Counts from 64 to 2048 are accepted, both ends included. The "nope" row is wrong in all three
  // fields and must report the identifier, which fixes that check as the first. The path rows show
  // that it has to be absolute, without "..", with the exact lower-case file name, directly inside
  // a folder named after the id.
  const Case cases[] = {
      {kId, good, 64, std::nullopt},
      {kId, good, 2048, std::nullopt},
      {kId, good, 63, protocol::AudioWaveformRequestError::invalidSampleCount},
      {kId, good, 2049, protocol::AudioWaveformRequestError::invalidSampleCount},
      {"nope", "relative", 1, protocol::AudioWaveformRequestError::invalidSessionID},
      {kId, std::string(kId) + "/recording.mp4", 128, protocol::AudioWaveformRequestError::invalidSourcePath},
      {kId, std::string("/data/") + kId + "/recording.MP4", 128, protocol::AudioWaveformRequestError::invalidSourcePath},
      {kId, std::string("/data/") + kId + "/../" + kId + "/recording.mp4", 128,
       protocol::AudioWaveformRequestError::invalidSourcePath},
      {kId, "/data/0F8FAD5B-D9CB-469F-A165-70867728950E/recording.mp4", 128,
       protocol::AudioWaveformRequestError::invalidSourcePath},
      {kId, "/recording.mp4", 128, protocol::AudioWaveformRequestError::invalidSourcePath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.count));
    const auto checked = AudioWaveformRequestDTO{c.id, c.path, c.count}.validated();
    if (c.error) {
      EXPECT_EQ(checked.error(), *c.error);
    } else {
      EXPECT_TRUE(checked);
    }
  }
}

bool ffmpeg(const std::string& arguments) {
  // An empty result from the shell stands for failure, so printed warnings alone do not make this
  // false.
  return shell_output("ffmpeg -v error -y " + arguments + " 2>&1").has_value();
}

// A copy of `from` whose audio packets 40 to 44 are zeroed: the AAC decoder
// refuses them as invalid data.
bool damaged_copy(const std::string& from, const std::string& to) {
  // ffprobe prints one line per audio packet, its size and then its byte position in the file, in
  // file order.
  const auto packets = shell_output("ffprobe -v error -select_streams a -show_entries packet=size,pos -of csv=p=0 '" +
                                    from + "'");
  if (!packets) return false;
  std::string bytes = native::testing::read_file(from);
  std::istringstream lines(*packets);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    // An AAC packet holds 1024 samples, so at 44100 Hz packets 40 to 44 cover roughly 0.93 to 1.04
    // s. The decoder therefore gets through good audio before it meets the damage.
    if (n < 40 || n > 44) continue;
    const auto comma = line.find(',');
    const std::size_t size = std::stoul(line.substr(0, comma));
    const std::size_t pos = std::stoul(line.substr(comma + 1));
    // A packet said to reach past the end means the listing does not fit the file, so no copy is
    // written.
    if (pos + size > bytes.size()) return false;
    // Replaces the bytes with as many zeros, so the file keeps its length and the positions stored
    // in its index still hold.
    bytes.replace(pos, size, size, '\0');
  }
  native::testing::write_file(to, bytes);
  return true;
}

// A 2 s recording with a 440 Hz tone at half scale, and a copy without audio.
class Recordings {
 public:
  Recordings() {
    // The chain stops at the first failure and made_ then stays false. tone.mp4 has to come first,
    // since the silent and the damaged file are derived from it.
    made_ = ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=2 -f lavfi -i "
                   "'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=2' -c:v libx264 -pix_fmt yuv420p -preset ultrafast "
                   "-c:a aac -b:a 192k " +
                   file("tone.mp4")) &&
            ffmpeg("-i " + file("tone.mp4") + " -an -c copy " + file("silent.mp4")) &&
            // A microphone heard in the first second, system audio in the second.
            ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=2 -f lavfi -i "
                   "'aevalsrc=0.5*sin(2*PI*440*t)*lt(t\\,1):s=48000:d=2' -f lavfi -i "
                   "'aevalsrc=0.5*sin(2*PI*440*t)*gte(t\\,1):s=48000:d=2' "
                   "-map 0:v -map 1:a -map 2:a -c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -b:a 192k " +
                   file("two-tracks.mp4")) &&
            // 3 s whose audio stops at 1 s and goes on at 2 s (a timestamp gap), the tone only after the gap.
            ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=3 -f lavfi -i "
                   "\"aevalsrc=0.5*sin(2*PI*440*t)*gte(t\\,1):s=48000:d=2,asetpts='PTS+gte(T\\,1)*48000'\" "
                   "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -b:a 192k " +
                   file("gap.mp4")) &&
            damaged_copy(file("tone.mp4"), file("damaged.mp4"));
  }
  bool made() const { return made_; }
  std::string file(const std::string& name) const { return folder_.file(name); }

 private:
  TempFolder folder_;
  bool made_ = false;
};

const Recordings& recordings() {
  // Built on first use and then shared by the tests of this process, so the ffmpeg runs happen
  // once. Tests copy or link these files and must not change them.
  static const Recordings r;
  return r;
}

// Runs the audio-waveform command as a process on a recording placed in a session folder of its
// own. A test first puts a file at recording, usually a copy of a shared one, then calls run and
// examines the status and the JSON reply.
class AudioWaveformCommand : public ::testing::Test {
 public:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // recordings.
    ASSERT_TRUE(recordings().made()) << "ffmpeg makes the recordings";
    fs::create_directories(session);
  }

  native::testing::HelperRun run(std::int64_t count = 128) const {
    const Json request{{"sessionId", kId}, {"sourcePath", recording}, {"sampleCount", count}};
    return run_helper({"audio-waveform", "--request-json", core::base64::encode(request.dump())});
  }

  static std::vector<double> amplitudes(const native::testing::HelperRun& r) {
    const auto reply = core::json::parse_strict(r.out);
    // A reply without the array gives an empty list, which then fails the callers' size or value
    // checks.
    if (!reply || !(*reply)["data"]["amplitudes"].is_array()) return {};
    return (*reply)["data"]["amplitudes"].get<std::vector<double>>();
  }

  static std::string error_reply(const char* code, const char* message) {
    return std::string(R"({"error":{"code":")") + code + R"(","message":")" + message +
           R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
  }

  TempFolder root;
  // Members are initialised in the order of their declaration, so root must stay above session,
  // and session above recording.
  std::string session = root.file(kId);
  std::string recording = session + "/recording.mp4";
};

TEST_F(AudioWaveformCommand, AToneAtHalfScaleReadsAsHalfAcrossTheRecording) {
  fs::copy_file(recordings().file("tone.mp4"), recording);
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.out;
  const auto reply = core::json::parse_strict(r.out);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["data"]["sourcePath"], recording);
  EXPECT_EQ((*reply)["data"]["sampleCount"], 128);
  const auto levels = amplitudes(r);
  ASSERT_EQ(levels.size(), 128u);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_GE(levels[i], 0) << i;
    EXPECT_LE(levels[i], 1) << i;
    // A slot lasts 2 s / 128, about 15.6 ms, and so holds nearly seven periods of the 440 Hz tone;
    // its peak reaches the full 0.5. The tolerance leaves room for the lossy codec, and the two
    // slots at either end are held only to the range 0 to 1.
    if (i >= 2 && i <= 125) {
      EXPECT_NEAR(levels[i], 0.5, 0.05) << i;
    }
  }
}

// Each slot takes the louder of the two tracks, read side by side.
TEST_F(AudioWaveformCommand, BothTracksOfARecordingRaiseTheirSlots) {
  fs::copy_file(recordings().file("two-tracks.mp4"), recording);
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.out;
  const auto levels = amplitudes(r);
  ASSERT_EQ(levels.size(), 128u);
  for (std::size_t i = 2; i <= 125; ++i) {
    // With 64 slots a second the change at 1 s falls on slot 64, and two slots on each side of it
    // are left out.
    if (i >= 62 && i <= 66) continue;  // the hand-over between the tracks
    // Reading only one of the tracks would leave half of the slots near zero.
    EXPECT_NEAR(levels[i], 0.5, 0.05) << i;
  }
}

// Buffers are placed by their presentation times: the tone after a gap in the
// track's timestamps is drawn where it is heard, not where the samples before
// it would have ended.
TEST_F(AudioWaveformCommand, AToneAfterATimestampGapIsDrawnWhereItPlays) {
  fs::copy_file(recordings().file("gap.mp4"), recording);
  const auto r = run(96);  // 32 slots a second
  ASSERT_EQ(r.status, 0) << r.out;
  const auto levels = amplitudes(r);
  ASSERT_EQ(levels.size(), 96u);
  // The tone sits in the second half of the samples, and the gap moves it from 1 s to 2 s on the
  // time line. At 32 slots a second it has to begin at slot 64; placing buffers end to end would
  // draw it from slot 32.
  for (std::size_t i = 2; i <= 92; ++i) {
    if (i >= 30 && i <= 34) continue;  // the edges of the gap
    if (i >= 62 && i <= 66) continue;
    SCOPED_TRACE(i);
    if (i < 64) {
      EXPECT_LT(levels[i], 0.01);
    } else {
      EXPECT_NEAR(levels[i], 0.5, 0.05);
    }
  }
}

TEST_F(AudioWaveformCommand, ARecordingWithoutAudioGivesZeros) {
  fs::copy_file(recordings().file("silent.mp4"), recording);
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.out;
  // Having no audio track is a success with a full-length list, not an error, and the zeros are
  // exact because nothing is decoded into them.
  EXPECT_EQ(amplitudes(r), std::vector<double>(128, 0.0));
}

TEST_F(AudioWaveformCommand, RefusalsAndUnreadableRecordings) {
  const auto path_refused =
      error_reply("invalidRequest", "The audio waveform source path is invalid.");
  const auto unreadable = error_reply("outputFailed", "The recording audio waveform could not be read.");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    int status;
    std::string reply;
  };
  // Status 1 goes with a recording that could not be read and status 2 with a request that was
  // refused. A missing file counts as unreadable, whereas a link or a folder at that place is
  // refused as a path, even though the link leads to a good recording.
  const Case cases[] = {
      {"missing", [](const std::string&) {}, 1, unreadable},
      {"not media", [](const std::string& p) { native::testing::write_file(p, "text"); }, 1, unreadable},
      {"audio packets the decoder refuses",
       [](const std::string& p) { fs::copy_file(recordings().file("damaged.mp4"), p); }, 1, unreadable},
      {"a link to a recording",
       [](const std::string& p) { fs::create_symlink(recordings().file("tone.mp4"), p); }, 2, path_refused},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, 2, path_refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous case left, be it a file, a link or a folder. remove_all deletes
    // a link itself and not its target, so the shared tone.mp4 survives.
    fs::remove_all(recording);
    c.prepare(recording);
    const auto r = run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.reply);
  }
  // The folder from the last case is still at the path, yet the reply names the resolution: the
  // count is checked before the file is looked at.
  const auto low = run(63);
  EXPECT_EQ(low.status, 2);
  EXPECT_EQ(low.out, error_reply("invalidRequest", "The requested audio waveform resolution is invalid."));
  // This is well-formed JSON but an array instead of an object, so it fails at decoding, before
  // any field is checked.
  const auto undecodable = run_helper({"audio-waveform", "--request-json", core::base64::encode("[1]")});
  EXPECT_EQ(undecodable.status, 2);
  EXPECT_EQ(undecodable.out, error_reply("invalidRequest", "The audio waveform request could not be decoded."));
}

}  // namespace
}  // namespace velmora::native::media_exports

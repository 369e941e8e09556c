// Whole `record` sessions of the built helper on a private X server and sound
// server, driven by record_session.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>

#include "core/json.h"
#include "support/media_samples.h"
#include "support/pulse_server.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(VELMORA_FIXTURE_DIR) + "/../../native/tests/recording/record_session.sh";

struct Outcome {
  std::string session, dir, out, err, listing, probe, recovered, decode, pictures;
  int status = -1;
  int recovered_status = -1;
};

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The event lines as "event phase|index|code" words. Health lines come at the
// monitor's pace: the scenarios wait for the ones they need.
std::vector<std::string> words(const std::string& out) {
  std::vector<std::string> found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto json = core::json::parse_strict(line);
    if (!json) {
      found.push_back("unparsed: " + line);
      continue;
    }
    std::string w = (*json)["event"];
    if (w == "healthChanged") continue;
    if (json->contains("phase")) w += " " + std::string((*json)["phase"]);
    if (json->contains("index")) w += " " + std::to_string((*json)["index"].get<std::int64_t>());
    if (json->contains("error")) w += " " + std::string((*json)["error"]["code"]);
    found.push_back(w);
  }
  return found;
}

// The first line exactly; each line's active duration from the segments.
void expect_pause_timeline(const Outcome& o) {
  std::istringstream in(o.out);
  std::vector<core::json::Json> lines;
  for (std::string line; std::getline(in, line);) {
    auto json = *core::json::parse_strict(line);
    if (json["event"] != "healthChanged") lines.push_back(std::move(json));
  }
  ASSERT_EQ(lines.size(), 10u) << o.out;
  EXPECT_EQ(*core::json::write_sorted(lines[0]),
            R"({"activeDurationMs":0,"event":"stateChanged","phase":"recording","schemaVersion":2,"sessionId":")" +
                o.session + "\"}");
  const auto& segment = lines[2];
  const std::int64_t d = segment["durationMs"];
  EXPECT_GT(d, 0);
  EXPECT_EQ(segment["path"], o.dir + "/segments/segment-0000.mp4");
  EXPECT_EQ(segment["activeDurationMs"], d);
  for (std::size_t i : {3u, 4u, 5u}) EXPECT_EQ(lines[i]["activeDurationMs"], d) << i;
  EXPECT_EQ(lines[7]["activeDurationMs"], d + lines[7]["durationMs"].get<std::int64_t>());
  EXPECT_EQ(o.probe, "h264,640,360\n");
}

class RecordSession : public ::testing::Test {
 protected:
  explicit RecordSession(const char* screen = "640x360x24") : xvfb(screen) {}

  void SetUp() override {
    if (!xvfb.running()) GTEST_SKIP() << "Xvfb is not available";
    if (!pulse.running()) GTEST_SKIP() << "PulseAudio is not available";
    if (!testing::shell_output("command -v xlogo jq ffprobe")) GTEST_SKIP() << "xlogo, jq or ffprobe is missing";
  }

  Outcome run(const std::string& scenario) {
    const std::string work = (folder.path / scenario).string();
    fs::create_directories(work);
    const auto ran = testing::shell_output("DISPLAY=" + xvfb.display() + " '" + kScript + "' '" +
                                           VELMORA_NATIVE_BINARY + "' '" + work + "' " + scenario + " 2>&1");
    EXPECT_TRUE(ran.has_value()) << scenario;
    Outcome o;
    const auto read = [&](const char* name) {
      return fs::exists(work + "/" + name) ? testing::read_file(work + "/" + name) : std::string();
    };
    o.session = trimmed(read("session"));
    o.dir = trimmed(read("dir"));
    o.out = read("out");
    o.err = read("err");
    o.listing = read("listing");
    o.probe = read("probe");
    o.recovered = read("recovered");
    o.decode = read("decode");
    o.pictures = read("pictures");
    const std::string status = trimmed(read("status"));
    o.status = status.empty() ? -1 : std::stoi(status);
    const std::string recovered = trimmed(read("recovered-status"));
    o.recovered_status = recovered.empty() ? -1 : std::stoi(recovered);
    return o;
  }

  testing::Xvfb xvfb;
  testing::PulseServer pulse;
  testing::TempFolder folder;
};

struct Case {
  const char* scenario;
  int status;
  std::vector<std::string> events;
  std::string diagnostic;
  std::string listing;
};

void expect_outcome(const Case& c, const Outcome& o) {
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(words(o.out), c.events) << o.out;
  if (!c.diagnostic.empty()) {
    EXPECT_NE(o.err.find(c.diagnostic + "\n"), std::string::npos) << o.err;
  }
  EXPECT_EQ(o.listing, c.listing);
  if (std::string_view(c.scenario) == "pause-resume") expect_pause_timeline(o);
}

TEST_F(RecordSession, EndsAsTheControlLinesAndTheWorldAroundItSay) {
  const Case cases[] = {
      {"cancel", 0, {"stateChanged recording", "cancelled"}, "", "segments\n"},
      {"camera-missing", 1, {"failed cameraUnavailable"},
       "velmora-native recording-failed stage=camera-start nativeCode=cameraUnavailable", ""},
      {"screen-exists", 1, {"failed recordingFailed"},
       "velmora-native recording-failed stage=prepare-output nativeCode=recordingFailed", "screen.mp4\nsegments\n"},
      {"system-audio-quiet", 0, {"stateChanged recording", "cancelled"}, "", "segments\n"},
      {"system-audio-no-server", 1, {"failed systemAudioUnavailable"},
       "velmora-native recording-failed stage=start-capture nativeCode=systemAudioUnavailable", "segments\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    expect_outcome(c, run(c.scenario));
  }
}

// Every case here finalizes a real segment.
TEST_F(RecordSession, FinalizesWhatWasRecordedOnEveryEnding) {
  const std::string failed_display = "velmora-native recording-failed stage=unexpected-stream-stop nativeCode=";
  const std::string one_segment = "native-manifest.json\nsegments\nsegments/segment-0000.mp4\n";
  const Case cases[] = {
      {"pause-resume",
       0,
       {"stateChanged recording", "stateChanged pausing", "segmentFinalized 0", "stateChanged paused",
        "stateChanged resuming", "stateChanged recording", "stateChanged pausing", "segmentFinalized 1",
        "stateChanged paused", "cancelled"},
       "",
       "segments\n"},
      {"input-closed", 1, {"stateChanged recording", "segmentFinalized 0", "failed recordingFailed"},
       failed_display + "recordingFailed", one_segment},
      {"schema-1", 1, {"stateChanged recording", "segmentFinalized 0", "failed recordingFailed"},
       "velmora-native recording-failed stage=recording-control nativeCode=recordingFailed", one_segment},
      {"window-closed", 1, {"stateChanged recording", "segmentFinalized 0", "failed windowNotFound"},
       failed_display + "windowNotFound", one_segment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    expect_outcome(c, run(c.scenario));
  }
}

// With a microphone the segment also holds sound. The test tone source posts
// two seconds of sound at a time, so at the end the segment's last sound is
// still with the sound server: the sound track ends in silence.
TEST_F(RecordSession, FinalizesWhatWasRecordedWhenTheMicrophoneIsLost) {
  const Case c{"microphone-lost", 1, {"stateChanged recording", "segmentFinalized 0", "failed microphoneUnavailable"},
               "velmora-native recording-failed stage=unexpected-stream-stop nativeCode=microphoneUnavailable",
               "native-manifest.json\nsegments\nsegments/segment-0000.mp4\n"};
  expect_outcome(c, run(c.scenario));
}

class RecordStop : public RecordSession {
 protected:
  RecordStop() : RecordSession("1280x720x24") {}
};

core::json::Json completed_of(const Outcome& o) {
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) {
    auto json = core::json::parse_strict(line);
    if (json && (*json)["event"] == "completed") return *json;
  }
  return core::json::Json::object();
}

// The two stop lines, one after the other, among the helper's other diagnostics.
bool has_stop_lines(const std::string& err, bool paused) {
  const std::string writer = paused ? "writerFinishMs=0 segmentValidationMs=0"
                                    : "writerFinishMs=\\d+ segmentValidationMs=\\d+";
  const std::string detach = paused ? "microphoneStopMs=0 outputRemovalMs=0 audioDrainMs=0 writerQueueDrainMs=0"
                                    : "microphoneStopMs=\\d+ outputRemovalMs=\\d+ audioDrainMs=\\d+ writerQueueDrainMs=\\d+";
  const std::regex lines("(^|\n)velmora-native recording-stop-summary " + writer +
                         " streamStopMs=0 streamStopDeferred=1 " + detach +
                         " finalizeMs=\\d+ trackMergeMs=\\d+ validationMs=\\d+ stopMergeMs=\\d+\n"
                         "velmora-native recording-stream-stop-summary streamStopMs=\\d+ streamStopFailed=0\n");
  return std::regex_search(err, lines);
}

std::vector<std::string> track_ids(const core::json::Json& completed) {
  std::vector<std::string> ids;
  for (const auto& track : completed["tracks"]) ids.push_back(track["id"]);
  return ids;
}

void expect_one_duration(const core::json::Json& completed) {
  const std::int64_t program = completed["clock"]["programDurationMs"];
  EXPECT_GT(program, 0);
  EXPECT_GE(completed["clock"]["captureDurationMs"].get<std::int64_t>(), program);
  for (const auto& track : completed["tracks"]) EXPECT_EQ(track["durationMs"], program) << track["id"];
  EXPECT_EQ(completed["deliverables"][0]["durationMs"], program);
}

struct StopCase {
  const char* scenario;
  std::vector<std::string> events;
  bool paused;
  std::vector<std::string> tracks;
  std::string streams;
};

// Files of the session folder that hold the same bytes lie in the same blocks.
void expect_no_duplicate_blocks(const Outcome& o) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(o.dir))
    if (e.is_regular_file() && e.file_size() > 0) files.push_back(e.path());
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (fs::file_size(files[i]) != fs::file_size(files[j]) ||
          testing::read_file(files[i]) != testing::read_file(files[j]))
        continue;
      EXPECT_TRUE(testing::share_blocks(files[i], files[j])) << files[i] << " and " << files[j] << " are two copies";
    }
  }
}

void expect_completed(const StopCase& c, const Outcome& o) {
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(words(o.out), c.events) << o.out;
  EXPECT_TRUE(has_stop_lines(o.err, c.paused)) << o.err;
  const auto completed = completed_of(o);
  ASSERT_TRUE(completed.contains("clock") && completed.contains("deliverables")) << o.out;
  EXPECT_EQ(track_ids(completed), c.tracks) << o.out;
  expect_one_duration(completed);
  for (const auto& track : completed["tracks"]) {
    if (track["mediaType"] == "audio") {
      EXPECT_EQ(track["sampleRateHz"], 48000);
      EXPECT_EQ(track["channelCount"], 2);
    }
    if (track["id"] == "interaction-events") {
      EXPECT_EQ(track["kind"], "interactionEvents");
      EXPECT_EQ(track["mediaType"], "data");
    }
  }
  ASSERT_EQ(completed["deliverables"].size(), 1u);
  const auto& share = completed["deliverables"][0];
  EXPECT_EQ(share["id"], "share-video");
  EXPECT_EQ(share["kind"], "shareVideo");
  EXPECT_EQ(share["path"], o.dir + "/recording.mp4");
  EXPECT_EQ(share["widthPixels"], 1280);
  EXPECT_EQ(share["heightPixels"], 720);
  EXPECT_EQ(share["codec"], "h264");
  // The probe's last line is the container's length.
  EXPECT_TRUE(o.probe.starts_with(c.streams)) << o.probe;
  expect_no_duplicate_blocks(o);
}

TEST_F(RecordStop, CompletesWithTheTracksTheSettingsAskFor) {
  const StopCase cases[] = {
      {"stop-paused",
       {"stateChanged recording", "stateChanged pausing", "segmentFinalized 0", "stateChanged paused",
        "stateChanged stopping", "completed"},
       true,
       {"screen"},
       "video h264\n"},
      {"stop-cursor",
       {"stateChanged recording", "stateChanged stopping", "segmentFinalized 0", "completed"},
       false,
       {"screen", "interaction-events"},
       "video h264\n"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.scenario);
    expect_completed(c, run(c.scenario));
  }
}

// A changing screen without sound, recorded past its first 10 s fragment:
// the segment, the screen track and the share video hold the same bytes, so
// the folder takes about the space of one of them, not three.
TEST_F(RecordStop, AScrollingScreenTakesTheSpaceOfOneCopy) {
  const StopCase c{"stop-scrolling",
                   {"stateChanged recording", "stateChanged stopping", "segmentFinalized 0", "completed"},
                   false,
                   {"screen"},
                   "video h264\n"};
  const Outcome o = run(c.scenario);
  expect_completed(c, o);
  const std::uint64_t share = testing::disk_usage(o.dir + "/recording.mp4");
  const std::uint64_t folder = testing::disk_usage(o.dir);
  ASSERT_GT(share, 0u);
  EXPECT_LE(static_cast<double>(folder), 1.1 * static_cast<double>(share))
      << "the folder takes " << folder << " bytes for a share video of " << share;
}

// System audio and the microphone, each its own track. The idle null sink's
// monitor sends its first sound up to two seconds after the first picture and
// the tone source holds back up to two seconds at the end: the sound tracks
// still start and end with the picture.
TEST_F(RecordStop, CompletesWithBothSoundTracks) {
  const StopCase c{"stop-audio",
                   {"stateChanged recording", "stateChanged stopping", "segmentFinalized 0", "completed"},
                   false,
                   {"screen", "system-audio", "microphone"},
                   "video h264\naudio aac\naudio aac\n"};
  expect_completed(c, run(c.scenario));
}

// A recorder killed mid-segment leaves the fragments written before the kill,
// and recovery makes a whole recording of them.
TEST_F(RecordStop, RecoversWhatAKilledRecorderLeft) {
  const Outcome o = run("crash");
  EXPECT_EQ(o.status, 128 + SIGKILL);
  EXPECT_EQ(o.recovered_status, 0) << o.err;
  const auto reply = core::json::parse_strict(o.recovered);
  ASSERT_TRUE(reply) << o.recovered;
  const auto program = reply->value(core::json::Json::json_pointer("/data/clock/programDurationMs"), std::int64_t{0});
  EXPECT_GE(program, 10'000) << o.recovered;
  EXPECT_EQ(o.decode, "");
  ASSERT_TRUE(o.probe.starts_with("video h264\n")) << o.probe;
  const std::string duration = trimmed(o.probe.substr(o.probe.find('\n') + 1));
  ASSERT_FALSE(duration.empty()) << o.probe;
  EXPECT_GE(std::strtod(duration.c_str(), nullptr), 10.0) << o.probe;
}

// With system audio the segment's sound starts with its picture: no track
// lies before zero, so the muxer shifts nothing and the first picture lasts one
// frame like every other. The recovered recording keeps both tracks.
TEST_F(RecordStop, RecoversTheSoundOfAKilledRecorderOnTheFrameGrid) {
  const Outcome o = run("crash-audio");
  EXPECT_EQ(o.status, 128 + SIGKILL);
  ASSERT_EQ(o.recovered_status, 0) << o.err;
  EXPECT_EQ(o.decode, "");
  EXPECT_TRUE(o.probe.starts_with("video h264\naudio aac\n")) << o.probe;
  std::vector<double> times;
  std::istringstream lines(o.pictures);
  for (std::string line; std::getline(lines, line);) times.push_back(std::strtod(line.c_str(), nullptr));
  ASSERT_EQ(times.size(), 4u) << o.pictures;
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], static_cast<double>(i) / 30.0, 0.001) << i;
}

// Many pause cycles on a small screen: the count of segments and their lines
// is what these tests look at, not the size of each picture, which the stop
// tests above cover at 1280x720.
class RecordPauses : public RecordSession {
 protected:
  RecordPauses() : RecordSession("320x240x24") {}
};

// Each pause finalizes a segment and writes its summary line; 600 of them,
// then the join of 601 segments, stay well within the 64 KiB the app reads of
// the recorder's standard error before it gives up on the recorder.
TEST_F(RecordPauses, SixHundredPausesEndInACompletedRecording) {
  const Outcome o = run("pause-cycles");
  EXPECT_EQ(o.status, 0) << o.err.substr(0, 2000);
  const auto completed = completed_of(o);
  EXPECT_TRUE(completed.contains("deliverables")) << o.out.substr(o.out.size() > 2000 ? o.out.size() - 2000 : 0);
  EXPECT_LT(o.err.size(), 40u * 1024u);
  EXPECT_TRUE(o.probe.starts_with("video h264\n")) << o.probe;
}

}  // namespace
}  // namespace velmora::native

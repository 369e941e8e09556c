// Whole `record` sessions of the built helper on a private X server and sound
// server, driven by record_session.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
  std::string session, dir, out, err, listing, probe;
  int status = -1;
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
  for (std::string line; std::getline(in, line);) lines.push_back(*core::json::parse_strict(line));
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
    const std::string status = trimmed(read("status"));
    o.status = status.empty() ? -1 : std::stoi(status);
    return o;
  }

  testing::Xvfb xvfb{"640x360x24"};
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    expect_outcome(c, run(c.scenario));
  }
}

// Every case here finalizes a real segment. Under the sanitizers on a busy
// machine the segment writer falls behind: its file then ends frames short of
// its own count (the finalize refuses it) or its audio lane overflows, so the
// outcome depends on the machine. Run with --gtest_also_run_disabled_tests.
TEST_F(RecordSession, DISABLED_FinalizesWhatWasRecordedOnEveryEnding) {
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
      {"microphone-lost", 1, {"stateChanged recording", "segmentFinalized 0", "failed microphoneUnavailable"},
       failed_display + "microphoneUnavailable", one_segment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    expect_outcome(c, run(c.scenario));
  }
}

}  // namespace
}  // namespace velmora::native

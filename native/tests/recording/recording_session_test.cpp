// Whole sessions driven with fakes: control lines in through a pipe, event
// lines and the diagnostic out, and the folder left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "core/json.h"
#include "core/unique_fd.h"
#include "recording/media_validator.h"
#include "recording/recording_service.h"
#include "recording/session_fakes.h"
#include "recording/teardown.h"
#include "support/media_samples.h"
#include "support/test_pipe.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using session_testing::FakeWorld;
using session_testing::FakeWriter;

// Runs complete recording sessions against fakes and checks what comes out: the exit status, the
// event lines, the diagnostic text and the files left in the session folder. A run queues its
// control lines in a pipe, lets the service work through them, then shortens the JSON events to
// words that a table can list. One clip encoded for real, once for the suite, gives the fakes
// their segment and its measured length, and the expected durations are multiples of that length.
// The fixture's tables renew the folder and the fake world before each case, so a case's own
// settings must come after that reset. The last test skips the service and builds a session by
// hand to check how a failure is refined.
constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Returns the same prepared listing on each read and counts the reads, so a test can prove that a
// request was refused before the screen was looked at. The counter is mutable because read() is
// const.
struct Listing final : screenshot::ScreenContentSource {
  screenshot::ScreenListing answer;
  mutable int reads = 0;
  protocol::NativeResult<screenshot::ScreenListing> read() const override {
    ++reads;
    return answer;
  }
};

using testing::Pipe;

// Builds one control line, newline included, since the newline is what ends a command. The values
// go into the JSON unescaped, so a quote or backslash in them would break the line. Passing
// another session or schema gives a well-formed line that the session has to reject.
std::string control(std::string_view command, std::string_view session = kSession, int schema = 2) {
  return R"({"command":")" + std::string(command) + R"(","schemaVersion":)" + std::to_string(schema) +
         R"(,"sessionId":")" + std::string(session) + "\"}\n";
}

// Each event line as a short word list: the event, then what tells it apart.
std::vector<std::string> summary(const std::string& lines) {
  // Events other than the three with details are reduced to their name, so the contents of a
  // completed event need checks of their own on the raw output. With a 1000 ms segment, the
  // finalizing of segment 0 reads "segmentFinalized 0 1000".
  std::vector<std::string> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const auto json = core::json::parse_strict(line);
    if (!json) {
      // A line that does not parse still takes a place in the list, so the comparison with the
      // expected events fails there instead of passing over it.
      out.push_back("unparsed");
      continue;
    }
    const std::string event = (*json)["event"];
    if (event == "stateChanged")
      out.push_back(event + " " + std::string((*json)["phase"]) + " " +
                    std::to_string((*json)["activeDurationMs"].get<std::int64_t>()));
    else if (event == "segmentFinalized")
      out.push_back(event + " " + std::to_string((*json)["index"].get<std::int64_t>()) + " " +
                    std::to_string((*json)["activeDurationMs"].get<std::int64_t>()));
    else if (event == "failed")
      out.push_back(event + " " + std::string((*json)["error"]["code"]));
    else
      out.push_back(event);
  }
  return out;
}

// Holds one encoded clip for the whole suite and a new folder, listing and fake world for each
// test. The clip is static because encoding it runs an external program; tests only read it.
class SessionTest : public ::testing::Test {
 protected:
  static inline std::unique_ptr<testing::TempFolder> stock;
  static inline std::string stock_segment;
  // Measured from the file, not taken as 1000, because the expected durations must agree to the
  // millisecond with what the validator reads.
  static inline std::int64_t stock_ms = 0;

  static void SetUpTestSuite() {
    stock = std::make_unique<testing::TempFolder>();
    stock_segment = stock->file("segment.mp4");
    // One second of 320x200 test picture at 30 frames a second, without B-frames, as a fragmented
    // MP4 whose moov box comes first and holds no samples. The single quotes keep a path with
    // spaces in one shell argument.
    ASSERT_TRUE(testing::shell_output("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=320x200:r=30:d=1 -c:v libx264 "
                                      "-preset ultrafast -bf 0 -pix_fmt yuv420p "
                                      "-movflags +frag_keyframe+empty_moov+default_base_moof '" +
                                      stock_segment + "'"));
    // Uses the recording's own validator, so a clip it would not accept stops the setup here and
    // does not show up later as odd session failures.
    const auto validated = validate_recording(linux_platform::media::AvEncodedSampleReader{}, stock_segment,
                                              MediaTime::invalid(), 1, 0, 30);
    ASSERT_TRUE(validated.has_value());
    stock_ms = validated->duration_ms;
  }
  static void TearDownTestSuite() { stock.reset(); }

  void SetUp() override {
    fs::create_directory(session_dir);
    world.stock_segment = stock_segment;
    world.segment_ms = stock_ms;
    // The ids "1" and "77" are the ones the requests name. The window's frame, 200x150 at (10,
    // 10), is also the rectangle the window tests ask for.
    listing->answer.displays = {models::DisplayInfo{"1", {0, 0, 1280, 800}, 1, {1280, 800}, true}};
    listing->answer.windows = {
        {models::WindowInfo{"77", "1", 900, "xlogo", "xlogo", {10, 10, 200, 150}, 0, 0, true}, "xlogo"}};
  }

  // Each case of a table starts from an empty session folder and a new fake world.
  void fresh_case() {
    fs::remove_all(session_dir);
    fs::create_directory(session_dir);
    // Replacing the world drops the writers, switches and call log of the case before, and also
    // the stock segment, which is why that is set again. The listing is not part of the world: its
    // answer and its count of reads carry over.
    world = FakeWorld{};
    world.stock_segment = stock_segment;
    world.segment_ms = stock_ms;
  }

  // A valid display recording that should start as it is; tests change single fields of it. The
  // rectangle has the 320x200 size of the stock clip, and the output folder is named after the
  // session id.
  RecordingRequestDTO request() const {
    RecordingRequestDTO r;
    r.session_id = kSession;
    r.display_id = "1";
    r.rect_points = {0, 0, 320, 200};
    r.output_directory = session_dir.string();
    r.settings.shows_cursor = false;  // no interaction recorder unless a test asks
    return r;
  }

  // What one finished session left: its status, the shortened events, the diagnostic text and the
  // raw event lines, which are kept for checks on fields that the short form drops.
  struct Run {
    int status = 0;
    std::vector<std::string> events;
    std::string err;
    std::string out;
  };
  // Runs one session with the control lines already queued; `close_input`
  // ends the input after them.
  Run run(const RecordingRequestDTO& r, const std::string& lines, bool close_input = true) {
    Pipe input, out, err;
    // Room for the longest line a test queues before the session reads it.
    EXPECT_GE(::fcntl(input.write_end.get(), F_SETPIPE_SZ, 1 << 20), 0);
    // The whole input is written before the service runs, so nobody is reading yet. A Linux pipe
    // holds 65,536 bytes by default, and the longest test line has 65,537, so without the larger
    // size this write would block for good.
    EXPECT_EQ(::write(input.write_end.get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    // Closing the write end makes the reader see the end of input after the queued lines. Left
    // open, the input just goes quiet, and the session has to end for another reason.
    if (close_input) input.write_end.reset();
    const RecordingSessionParts parts = world.parts();
    NativeRecordingService service(screenshot::ContentService(listing), parts, err.write_end.get());
    RecordingEventWriter events(out.write_end.get());
    Run result;
    // Returns only when the session is over, so the output read below belongs to a finished run.
    result.status = service.run(r, input.read_end.get(), events);
    result.out = out.drain();
    result.events = summary(result.out);
    result.err = err.drain();
    return result;
  }

  // Lists folders as well as files, by path relative to the session folder, so an empty "segments"
  // still shows. If the session folder is itself a link, the contents of its target are listed.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(session_dir))
      names.push_back(fs::relative(entry.path(), session_dir).string());
    // Directory iteration has no fixed order, so the names are sorted; expected lists have to be
    // written in sorted order too.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The complete diagnostic of a failed session. Tests compare it with the whole error output, so
  // a second line or a missing newline fails them.
  static std::string stage(std::string_view word, std::string_view code) {
    return "velmora-native recording-failed stage=" + std::string(word) + " nativeCode=" + std::string(code) + "\n";
  }

  testing::TempFolder temp;
  // Built from temp.path, so it has to stay declared after temp: members are initialized in the
  // order of their declaration.
  fs::path session_dir = temp.path / kSession;
  std::shared_ptr<Listing> listing = std::make_shared<Listing>();
  FakeWorld world;
};

// Expected events are built in exactly the format that summary() produces; the two have to change
// together.
std::string state(std::string_view phase, std::int64_t ms) {
  return "stateChanged " + std::string(phase) + " " + std::to_string(ms);
}
std::string finalized(std::int64_t index, std::int64_t ms) {
  return "segmentFinalized " + std::to_string(index) + " " + std::to_string(ms);
}

// Covers the endings without a stop. A cancel gives status 0 and leaves only the empty segments
// folder, while a bad line, a stalled writer or the end of input gives status 1 and keeps the
// segments with a manifest.
TEST_F(SessionTest, ControlLinesDriveTheSessionToItsEnding) {
  const std::int64_t d = stock_ms;
  // One byte more than 64 KiB and no newline, so the session never receives a complete line.
  const std::string too_long(65'537, 'x');
  struct Case {
    const char* name;
    std::string lines;
    // One entry for each writer in the order they are made: {{}, {.stalls = true}} lets the first
    // segment record normally and stalls the one after the resume.
    std::vector<FakeWriter::Behaviour> writers;
    int status;
    std::vector<std::string> events;
    std::string err;
    std::vector<std::string> folder;
  };
  // The times count finished segments. For pause, resume, pause with d = 1000, "pausing" says 0,
  // segment 0 and "paused" say 1000, the second "pausing" still says 1000, and segment 1 brings
  // the total to 2000. When the input ends while paused, no further segment is finalized; when it
  // ends while recording, the active one is finalized before the failure.
  const Case cases[] = {
      {"cancel at once", control("cancel"), {}, 0, {state("recording", 0), "cancelled"}, "", {"segments"}},
      {"pause, resume, pause, then the input ends",
       control("pause") + control("resume") + control("pause"),
       {},
       1,
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), state("resuming", d),
        state("recording", d), state("pausing", d), finalized(1, 2 * d), state("paused", 2 * d),
        "failed recordingFailed"},
       stage("unexpected-stream-stop", "recordingFailed"),
       {"native-manifest.json", "segments", "segments/segment-0000.mp4", "segments/segment-0001.mp4"}},
      {"a second pause only tells the state again, and a cancel then deletes the segment",
       control("pause") + control("pause") + control("cancel"),
       {},
       0,
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), state("paused", d),
        "cancelled"},
       "",
       {"segments"}},
      {"pause, resume, cancel deletes both segments",
       control("pause") + control("resume") + control("cancel"),
       {},
       0,
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), state("resuming", d),
        state("recording", d), "cancelled"},
       "",
       {"segments"}},
      {"a resume while recording only tells the state; the unwind keeps the segment",
       control("resume"),
       {},
       1,
       {state("recording", 0), state("recording", 0), finalized(0, d), "failed recordingFailed"},
       stage("unexpected-stream-stop", "recordingFailed"),
       {"native-manifest.json", "segments", "segments/segment-0000.mp4"}},
      {"a schema-1 line fails under the stage in force",
       control("pause", kSession, 1),
       {},
       1,
       {state("recording", 0), finalized(0, d), "failed recordingFailed"},
       stage("recording-control", "recordingFailed"),
       {"native-manifest.json", "segments", "segments/segment-0000.mp4"}},
      {"another session's line after a pause fails under pause-finalize",
       control("pause") + control("resume", "6a1f4c2e-93b7-4d0a-8e5f-1b2c3d4e5f60"),
       {},
       1,
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), "failed recordingFailed"},
       stage("pause-finalize", "recordingFailed"),
       {"native-manifest.json", "segments", "segments/segment-0000.mp4"}},
      {"a line without an end past the limit",
       too_long,
       {},
       1,
       {state("recording", 0), finalized(0, d), "failed recordingFailed"},
       stage("recording-control", "recordingFailed"),
       {"native-manifest.json", "segments", "segments/segment-0000.mp4"}},
      {"a resumed writer that writes no frame",
       control("pause") + control("resume"),
       {{}, {.stalls = true}},
       1,
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), state("resuming", d),
        finalized(1, 2 * d), "failed recordingScreenStalled"},
       stage("resume-start", "recordingScreenStalled"),
       {"native-manifest.json", "segments", "segments/segment-0000.mp4", "segments/segment-0001.mp4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_case();
    // Has to follow fresh_case(), which would otherwise replace the world and lose these
    // behaviours.
    world.writers = c.writers;
    const Run r = run(request(), c.lines);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.events, c.events);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folder(), c.folder);
  }
}

// The completed line of a run's output.
core::json::Json completed_line(const std::string& out) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto json = core::json::parse_strict(line);
    if (json && (*json)["event"] == "completed") return *json;
  }
  return core::json::Json();
}

// Every duration a completed line reports is the screen file's.
void expect_one_duration(const core::json::Json& completed) {
  const auto program = completed["clock"]["programDurationMs"].get<std::int64_t>();
  EXPECT_GT(program, 0);
  EXPECT_GE(completed["clock"]["captureDurationMs"].get<std::int64_t>(), program);
  EXPECT_EQ(completed["clock"]["epochHostTimeNs"], 1'000'000'000u);
  for (const auto& track : completed["tracks"]) EXPECT_EQ(track["durationMs"], program) << track["id"];
  EXPECT_EQ(completed["deliverables"][0]["durationMs"], program);
}

// Matches the whole diagnostic, both lines and nothing else. After a stop while paused there is no
// active writer to detach or finish, so those times must be exactly 0. After a stop while
// recording they may be any number, 0 included.
bool has_summary_lines(const std::string& err, bool paused) {
  const std::string zeros = paused ? "writerFinishMs=0 segmentValidationMs=0 " : "writerFinishMs=\\d+ segmentValidationMs=\\d+ ";
  const std::string detach = paused ? "microphoneStopMs=0 outputRemovalMs=0 audioDrainMs=0 writerQueueDrainMs=0 "
                                    : "microphoneStopMs=\\d+ outputRemovalMs=\\d+ audioDrainMs=\\d+ writerQueueDrainMs=\\d+ ";
  // The first line always gives the stream's stop as 0 and deferred, because its real time and
  // result follow in the second line.
  const std::regex summary("velmora-native recording-stop-summary " + zeros + "streamStopMs=0 streamStopDeferred=1 " +
                           detach + "finalizeMs=\\d+ trackMergeMs=\\d+ validationMs=\\d+ stopMergeMs=\\d+\n"
                           "velmora-native recording-stream-stop-summary streamStopMs=\\d+ streamStopFailed=0\n");
  return std::regex_match(err, summary);
}

// A stop has to deliver both screen.mp4 and recording.mp4 and keep the segments they were made
// from. Unlike "pausing", the "stopping" state already counts the segment being closed: stopping a
// first segment of 1000 ms reports 1000 before that segment's own event.
TEST_F(SessionTest, StopCompletesTheRecordingFromEverySegment) {
  const std::int64_t d = stock_ms;
  struct Case {
    const char* name;
    std::string lines;
    std::vector<std::string> events;
    bool paused;
    std::vector<std::string> folder;
  };
  const std::vector<std::string> outputs = {"native-manifest.json", "recording.mp4", "screen.mp4", "segments",
                                            "segments/segment-0000.mp4"};
  std::vector<std::string> two_segments = outputs;
  // The second segment's name sorts after the other entries, so adding it at the end keeps the
  // list in the order folder() returns.
  two_segments.push_back("segments/segment-0001.mp4");
  const Case cases[] = {
      {"stop while recording finalizes the last segment",
       control("stop"),
       {state("recording", 0), state("stopping", d), finalized(0, d), "completed"},
       false,
       outputs},
      {"stop while paused finalizes nothing more",
       control("pause") + control("stop"),
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), state("stopping", d),
        "completed"},
       true,
       outputs},
      {"two segments are joined",
       control("pause") + control("resume") + control("stop"),
       {state("recording", 0), state("pausing", 0), finalized(0, d), state("paused", d), state("resuming", d),
        state("recording", d), state("stopping", 2 * d), finalized(1, 2 * d), "completed"},
       false,
       two_segments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_case();
    // The input stays open, so the session can only have ended through the stop line and not
    // through the end of input.
    const Run r = run(request(), c.lines, false);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.events, c.events);
    EXPECT_TRUE(has_summary_lines(r.err, c.paused)) << r.err;
    EXPECT_EQ(folder(), c.folder);
    const auto completed = completed_line(r.out);
    expect_one_duration(completed);
    const std::string dir = session_dir.string();
    // The request has no cursor, camera or microphone, which leaves the screen as the single
    // track.
    EXPECT_EQ(completed["tracks"].size(), 1u);
    EXPECT_EQ(completed["tracks"][0]["path"], dir + "/screen.mp4");
    // The reported size must equal the size on disk after the run, so a size taken before the file
    // was complete would fail here.
    EXPECT_EQ(completed["tracks"][0]["sizeBytes"], fs::file_size(session_dir / "screen.mp4"));
    const auto& share = completed["deliverables"][0];
    EXPECT_EQ(share["path"], dir + "/recording.mp4");
    EXPECT_EQ(share["sizeBytes"], fs::file_size(session_dir / "recording.mp4"));
    EXPECT_EQ(share["codec"], "h264");
    EXPECT_EQ(share["kind"], "shareVideo");
  }
}

// The stream's stop is reported apart from the recording's result, so its failure changes only the
// last diagnostic line, while the status and the final event stay those of a success.
TEST_F(SessionTest, AStreamThatFailsToStopStillCompletes) {
  world.stream_stop_fails = true;
  const Run r = run(request(), control("stop"), false);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.events.back(), "completed");
  // Only the end of the text is compared, because the line before it holds measured times that
  // differ from run to run.
  EXPECT_TRUE(r.err.ends_with("velmora-native recording-stream-stop-summary streamStopMs=0 streamStopFailed=1\n"))
      << r.err;
}

// When one join fails, the other must be cancelled and neither screen.mp4 nor recording.mp4 may
// remain. The segments and the manifest stay, so the recorded material is not lost with the merge.
TEST_F(SessionTest, AFailedMergeCancelsTheOthersAndLeavesOnlyTheSegments) {
  world.screen_joins_fail = true;
  // Two segments, so the share video is a join as well and not a copy.
  const Run r = run(request(), control("pause") + control("resume") + control("stop"), false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.events.back(), "failed recordingFailed");
  EXPECT_EQ(r.err, stage("stop-parallel-merge", "recordingFailed"));
  EXPECT_EQ(folder(), (std::vector<std::string>{"native-manifest.json", "segments", "segments/segment-0000.mp4",
                                                "segments/segment-0001.mp4"}));
  const auto calls = world.log->taken();
  // Exactly one cancelled join is expected: the join that failed does not count as cancelled, and
  // the remaining one must not be left to run on.
  EXPECT_EQ(std::ranges::count(calls, std::string("screen join cancelled")), 1) << ::testing::PrintToString(calls);
}

// The writer is detached before it is cancelled, and the stream stops after that, so no frame is
// handed to a writer already given up. It is cancelled and not finished, since nothing is to be
// kept. The health monitor is stopped twice, so its stop has to allow repeats.
TEST_F(SessionTest, CancelAbandonsTheActiveWriterAndStopsEverythingInOrder) {
  world.writers = {{}};
  const Run r = run(request(), control("cancel"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(world.log->taken(),
            (std::vector<std::string>{"writer 0 attach", "stream start", "health start", "health stop",
                                      "writer 0 detach", "writer 0 cancel", "stream stop", "health stop"}));
}

// A start that waits on the person (the desktop's share dialog) hears the
// control input meanwhile: a cancel stops the stream still starting and ends
// the session cancelled at once, even when the start begins as the stop
// comes; other lines wait, in order, for the recording.
TEST_F(SessionTest, ACancelDuringTheStreamsStartEndsItCancelled) {
  using session_testing::HeldStart;
  struct Case {
    const char* name;
    HeldStart held;
    std::string lines;
    int status;
    std::vector<std::string> events;
    std::vector<std::string> calls;
  };
  // The first "stream stop" breaks off the waiting start and the second belongs to the normal
  // teardown, so stopping must work twice. There is no "health start", because the start never got
  // as far as a recording.
  const std::vector<std::string> cancelled_calls = {"writer 0 attach", "stream start", "stream stop",
                                                    "writer 0 detach", "writer 0 cancel", "stream stop",
                                                    "health stop"};
  const Case cases[] = {
      {"the start fails once stopped", HeldStart::failsOnStop, control("cancel"), 0, {"cancelled"}, cancelled_calls},
      {"the start begins as the stop comes", HeldStart::beginsOnStop, control("cancel"), 0, {"cancelled"},
       cancelled_calls},
      {"lines before the cancel are let go with the session", HeldStart::failsOnStop,
       control("pause") + control("cancel"), 0, {"cancelled"}, cancelled_calls},
      // The input then ends, which a recording takes for a lost app.
      {"lines without a cancel wait for the recording", HeldStart::beginsShortlyBy, control("pause") + control("resume"),
       1,
       {state("recording", 0), state("pausing", 0), finalized(0, stock_ms), state("paused", stock_ms),
        state("resuming", stock_ms), state("recording", stock_ms), finalized(1, 2 * stock_ms), "failed recordingFailed"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_case();
    world.held_start = c.held;
    const Run r = run(request(), c.lines);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.events, c.events);
    // Only the cancelled cases have status 0. The last case becomes a real recording that leaves
    // segments behind, so its calls and folder are not compared.
    if (c.status == 0) {
      EXPECT_EQ(world.log->taken(), c.calls);
      EXPECT_EQ(folder(), (std::vector<std::string>{"segments"})) << "nothing recorded is left";
    }
  }
}

// Only a closed window in a window recording becomes windowNotFound; the same reason in a display
// recording, or another reason in a window recording, stays recordingFailed. In each case the
// active segment is finalized before the failure is told.
TEST_F(SessionTest, TheStreamStoppingOnItsOwnEndsTheSessionWithTheRightError) {
  struct Case {
    const char* name;
    bool window;
    ScreenStreamStopReason reason;
    const char* code;
  };
  const Case cases[] = {
      {"a closed recorded window", true, ScreenStreamStopReason::window_closed, "windowNotFound"},
      {"a lost X connection while recording a window", true, ScreenStreamStopReason::display_lost, "recordingFailed"},
      {"a lost audio monitor while recording a window", true, ScreenStreamStopReason::system_audio_lost,
       "recordingFailed"},
      {"any stop of a display recording", false, ScreenStreamStopReason::window_closed, "recordingFailed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_case();
    world.stream_stops_on_its_own = c.reason;
    RecordingRequestDTO r = request();
    if (c.window) {
      r.kind = models::CaptureKind::window;
      r.window_id = "77";
      // The same frame that the listing gives for window 77.
      r.rect_points = {10, 10, 200, 150};
    }
    // The input stays open: only the stream's stop can end the wait.
    const Run run_result = run(r, "", false);
    EXPECT_EQ(run_result.status, 1);
    EXPECT_EQ(run_result.events,
              (std::vector<std::string>{state("recording", 0), finalized(0, stock_ms), std::string("failed ") + c.code}));
    EXPECT_EQ(run_result.err, stage("unexpected-stream-stop", c.code));
  }
}

// Each case breaks a later step of the start-up, and the calls show that only what had been
// started is taken down again. Without permission nothing is called and no folder is made. Once
// the writer is attached, a failure still finishes segment 0 and keeps it with a manifest.
TEST_F(SessionTest, AFailedStartUpStopsWhatItStartedAndLeavesNoSegment) {
  struct Case {
    const char* name;
    // Applied after the reset and just before the run; it may change the request, the world or the
    // session folder itself.
    std::function<void(RecordingRequestDTO&, FakeWorld&, const fs::path&)> change;
    std::string err;
    std::vector<std::string> events;
    std::vector<std::string> folder;
    std::vector<std::string> calls;
  };
  const auto one_segment = std::vector<std::string>{"native-manifest.json", "segments", "segments/segment-0000.mp4"};
  const Case cases[] = {
      {"shortcut badges without input monitoring",
       [](auto& r, auto& w, const auto&) {
         r.settings.record_keyboard_shortcuts = true;
         w.input_monitoring = false;
       },
       stage("prepare-request", "permissionDenied"), {"failed permissionDenied"}, {}, {}},
      {"a camera that cannot be opened",
       [](auto& r, auto& w, const auto&) {
         r.settings.camera = true;
         w.cameras->device->refuse = DeviceOpenFailure::missing;
       },
       stage("camera-start", "cameraUnavailable"), {"failed cameraUnavailable"}, {}, {"health stop"}},
      {"a session folder that is a link to a folder",
       [](auto& r, auto&, const fs::path& dir) {
         const fs::path real = dir.parent_path() / "real";
         fs::create_directory(real);
         // The folder has to go before a link can take its name. The empty expected listing then
         // shows that nothing was written through the link into the real folder.
         fs::remove(dir);
         fs::create_directory_symlink(real, dir);
         r.settings.record_keyboard_shortcuts = true;
       },
       stage("prepare-output", "recordingFailed"), {"failed recordingFailed"}, {},
       {"badge exclusion", "badge close", "health stop"}},
      {"a track file already in the folder",
       [](auto&, auto&, const fs::path& dir) { testing::write_file((dir / "screen.mp4").string(), "x"); },
       stage("prepare-output", "recordingFailed"), {"failed recordingFailed"}, {"screen.mp4", "segments"},
       {"health stop"}},
      {"a stream that does not start",
       [](auto&, auto& w, const auto&) { w.stream_start_fails = true; },
       stage("start-capture", "recordingFailed"), {finalized(0, 0), "failed recordingFailed"}, one_segment,
       {"writer 0 attach", "stream start", "health stop", "writer 0 detach", "writer 0 finish", "stream stop",
        "health stop"}},
      {"a first segment without a frame in time",
       [](auto&, auto& w, const auto&) { w.writers = {{.stalls = true}}; },
       stage("start-capture", "recordingScreenStalled"), {finalized(0, 0), "failed recordingScreenStalled"},
       one_segment,
       {"writer 0 attach", "stream start", "health stop", "writer 0 detach", "writer 0 finish", "stream stop",
        "health stop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link case puts its target beside the session folder, where fresh_case() does not reach.
    // The link itself is removed by fresh_case(), since remove_all deletes a link without
    // following it.
    fs::remove_all(session_dir.parent_path() / "real");
    fresh_case();
    RecordingRequestDTO r = request();
    c.change(r, world, session_dir);
    // A start-up that wrongly got through would read this cancel and end with status 0, so the
    // expected status 1 tells the two apart.
    const Run result = run(r, control("cancel"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    std::vector<std::string> events = c.events;
    for (auto& e : events)
      if (e == finalized(0, 0)) e = finalized(0, stock_ms);
    EXPECT_EQ(result.events, events);
    EXPECT_EQ(folder(), c.folder);
    EXPECT_EQ(world.log->taken(), c.calls);
  }
}

TEST_F(SessionTest, ShortcutBadgesWithoutInputMonitoringAreRefusedBeforeAnyListing) {
  world.input_monitoring = false;
  RecordingRequestDTO r = request();
  r.settings.record_keyboard_shortcuts = true;
  EXPECT_EQ(run(r, "").status, 1);
  // Status 1 alone would prove little, because the end of input gives it as well. The count of 0
  // shows that the refusal came first.
  EXPECT_EQ(listing->reads, 0);
}

// A display stream must leave out the listed process ids so that the badge is not recorded, while
// a window stream is made with the window alone and never asks for an exclusion.
TEST_F(SessionTest, OnlyADisplayRecordingLeavesTheHelperOutOfItsPicture) {
  struct Case {
    const char* name;
    bool window;
    ScreenContentFilter filter;
    std::vector<std::string> first_calls;
  };
  const Case cases[] = {
      {"display with the badge", false, DisplayContentFilter{"1", {4343}}, {"badge exclusion"}},
      {"window with the badge", true, WindowContentFilter{77}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_case();
    RecordingRequestDTO r = request();
    r.settings.record_keyboard_shortcuts = true;
    r.settings.shows_cursor = false;
    if (c.window) {
      r.kind = models::CaptureKind::window;
      r.window_id = "77";
      r.rect_points = {10, 10, 200, 150};
    }
    // What the stream was made with is all this needs.
    world.stream_start_fails = true;
    (void)run(r, "");
    // Stops the case when no stream was made, because the lines below read the optional's value.
    ASSERT_TRUE(world.filter.has_value());
    // Compares which kind of filter was made before the contents; std::get throws if the two kinds
    // differ.
    EXPECT_EQ(world.filter->index(), c.filter.index());
    if (const auto* display = std::get_if<DisplayContentFilter>(&*world.filter)) {
      EXPECT_EQ(display->display_id, std::get<DisplayContentFilter>(c.filter).display_id);
      EXPECT_EQ(display->excluded_pids, std::get<DisplayContentFilter>(c.filter).excluded_pids);
    } else {
      // The request names the window as the text "77", and the filter must carry it as a number.
      EXPECT_EQ(std::get<WindowContentFilter>(*world.filter).window_id, 77u);
    }
    const auto calls = world.log->taken();
    std::vector<std::string> exclusions;
    for (const auto& call : calls)
      if (call.ends_with("exclusion")) exclusions.push_back(call);
    EXPECT_EQ(exclusions, c.first_calls);
  }
}

// Checks refine_failure() on a session put together by hand. Causes are ranked, so with several
// present the highest one decides, and with none the given error comes back unchanged.
TEST(RefineFailure, PicksHealthThenMicrophoneThenCameraThenAClosedWindow) {
  struct Case {
    const char* name;
    bool health;
    bool microphone_lost;
    bool camera_lost;
    std::optional<ScreenStreamStopReason> stream;
    bool window;
    const char* code;
  };
  using R = ScreenStreamStopReason;
  // The rows remove the top cause one at a time: with all of them set the answer is low storage,
  // without health it is the microphone, then the camera, then the closed window.
  const Case cases[] = {
      {"nothing recorded keeps the error", false, false, false, std::nullopt, true, "recordingCancelled"},
      {"health first", true, true, true, R::window_closed, true, "recordingStorageLow"},
      {"then the microphone", false, true, true, R::window_closed, true, "microphoneUnavailable"},
      {"then the camera", false, false, true, R::window_closed, true, "cameraUnavailable"},
      {"then a closed window", false, false, false, R::window_closed, true, "windowNotFound"},
      {"a lost display is no closed window", false, false, false, R::display_lost, true, "recordingCancelled"},
      {"a display recording has no window to close", false, false, false, R::window_closed, false,
       "recordingCancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    const RecordingSessionParts parts = world.parts();
    Pipe out;
    RecordingEventWriter events(out.write_end.get());
    RecordingFailureStage stage = RecordingFailureStage::recordingControl;
    RecordingSession session(parts, events, stage);
    session.stop_delegate = *RecordingStreamStopDelegate::create();
    session.health = world.health;
    if (c.health) world.health->terminal = recording_error(protocol::NativeErrorCode::recordingStorageLow, "low");
    session.microphone = std::make_shared<MicrophoneCaptureSource>(world.audio, std::nullopt, [] {});
    session.camera = std::make_shared<CameraOverlaySource>(world.cameras, std::nullopt, [] {});
    // Both sources must be running before one is lost, so that a reported error comes from the
    // loss and not from a failed start.
    ASSERT_TRUE(session.microphone->start());
    ASSERT_TRUE(session.camera->start());
    if (c.microphone_lost) world.audio->microphone->lose();
    if (c.camera_lost) world.cameras->device->lose();
    if (c.stream) session.stop_delegate->stream_did_stop_with_error(*c.stream);
    // An empty WindowInfo is enough, since it only has to be present to make this a window
    // recording.
    if (c.window) session.target.window = models::WindowInfo{};
    // No cause in the table leads to recordingCancelled, so seeing it in the result proves that
    // the original error was kept.
    const auto kept = protocol::NativeFailure{recording_error(protocol::NativeErrorCode::recordingCancelled, "kept")};
    const protocol::NativeFailure refined = refine_failure(session, kept);
    EXPECT_EQ(protocol::word(reported_error(refined).code), c.code);
    // This session never goes through the service, so the test has to release what it started.
    release_session_resources(session);
  }
}

}  // namespace
}  // namespace velmora::native::recording

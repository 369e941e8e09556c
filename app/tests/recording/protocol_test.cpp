/*
 * Checks the way from a recorder's raw output to an accepted capture, together with the control
 * lines for the recorder and the filter on its diagnostics. A buffer cuts chunks into lines, and
 * each line is decoded against the session and folder the caller expects. A completed event
 * carries a capture, whose rules on paths, tracks and durations are tested here on their own.
 * Samples shared as JSON supply the event and control lines, while tables change one input at a
 * time. Refusals are compared by diagnostic name, so the right failure for the wrong reason does
 * not pass.
 */
#include <gtest/gtest.h>

#include "recording/linux/recorder_diagnostics.h"
#include "recording/protocol/completed_capture.h"
#include "recording/protocol/event_line.h"
#include "recording/protocol/line_buffer.h"
#include "test_json.h"

namespace velmora::recording::protocol {
namespace {
using testing::fixture;
using testing::parse;

// A line feed ends a line, one carriage return before it is dropped, and empty lines are not
// reported. Whatever follows the last line feed stays pending until a later chunk ends it.
TEST(RecordingLineBuffer, CutsChunksIntoLines) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;  // from the last chunk
    bool pending;
    // Set where the last push must fail. The limit counts a carriage return as well, so the
    // longest line followed by one is a byte over. A good line in front does not help: the push
    // fails as a whole and "ok" is not handed out.
    bool too_large = false;
  };
  const std::string big(kMaxRecordingLineBytes, 'x');
  const Case cases[] = {
      {"split line", {"a", "b\nc"}, {"ab"}, true},
      {"lone line feed", {"\n"}, {}, false},
      {"carriage return and line feed", {"\r\n"}, {}, false},
      {"two carriage returns keep one", {"a\r\r\n"}, {"a\r"}, false},
      {"several lines", {"a\nb\n\nc\r\n"}, {"a", "b", "c"}, false},
      {"longest line", {big + "\n"}, {big}, false},
      {"longest line and a carriage return", {big + "\r\n"}, {}, false, true},
      {"longest pending waits", {big}, {}, true},
      {"one byte too many pending", {big + "x"}, {}, false, true},
      {"good line then too much", {"ok\n" + std::string(70'000, 'y')}, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLineBuffer buffer;
    std::expected<std::vector<std::string>, RecordingProtocolError> last;
    // Only the last result is kept. For "a" and then "b\nc" the first push gives no line, and the
    // second gives "ab" with "c" pending.
    for (const auto& chunk : c.chunks) last = buffer.push(chunk);
    if (c.too_large) {
      ASSERT_FALSE(last);
      EXPECT_EQ(last.error().diagnostic_name(), "LineTooLarge");
      // A failed result holds no lines, so the checks below must not read it.
      continue;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, c.lines);
    EXPECT_EQ(buffer.has_pending(), c.pending);
  }
}

// A refused chunk leaves no trace: "par" survives it and becomes "part" with the next push. A
// caller can therefore go on using the buffer after an error.
TEST(RecordingLineBuffer, RefusalKeepsThePendingBytes) {
  RecordingLineBuffer buffer;
  ASSERT_TRUE(buffer.push("par"));
  EXPECT_FALSE(buffer.push(std::string(70'000, 'z')));
  auto lines = buffer.push("t\n");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, std::vector<std::string>{"part"});
}

TEST(RecorderEventLine, DecodesTheSharedLines) {
  const auto doc = parse(fixture("wire/recording/event-lines.json"));
  const std::string session = doc["sessionId"];
  const std::string folder = doc["sessionFolder"];
  for (auto it = doc["valid"].begin(); it != doc["valid"].end(); ++it) {
    SCOPED_TRACE(it.key());
    auto e = decode_recording_event_line(it.value().get<std::string>(), session, folder);
    ASSERT_TRUE(e) << e.error().diagnostic_name();
    // The event must report the session it was decoded for, whatever its kind.
    EXPECT_EQ(state_machine::event_session_id(*e), session);
  }
  // Each case names its outcome, "ok" or an error, so a line refused for another reason fails as
  // well.
  for (const auto& c : doc["cases"]) {
    const std::string line = c["line"];
    const std::string expect = c["expect"];
    SCOPED_TRACE(line);
    auto e = decode_recording_event_line(line, session, folder);
    EXPECT_EQ(e ? std::string("ok") : e.error().diagnostic_name(), expect);
  }
  // The line itself is valid and only the expected session differs, so events of another session
  // are refused and not passed on.
  EXPECT_EQ(decode_recording_event_line(doc["valid"]["cancelled"].get<std::string>(), "abc", folder).error().diagnostic_name(),
            "StaleSession");
  // Blanks alone are no JSON value, so getting LineTooLarge here shows that the length is checked
  // before the text is parsed.
  EXPECT_EQ(decode_recording_event_line(std::string(kMaxRecordingLineBytes + 1, ' '), session, folder).error().diagnostic_name(),
            "LineTooLarge");
}

// The lines exactly as the recorder writes them (keys sorted, absent members
// left out) are taken as they are.
TEST(RecorderEventLine, DecodesTheRecordersOwnLines) {
  const auto doc = parse(fixture("wire/recording/recorder-event-lines.json"));
  const std::string session = doc["sessionId"];
  const std::string folder = doc["sessionFolder"];
  for (auto it = doc["lines"].begin(); it != doc["lines"].end(); ++it) {
    SCOPED_TRACE(it.key());
    std::string line = it.value().get<std::string>();
    // The recorder ends each line with a line feed, while the decoder takes the line as the buffer
    // hands it out, without one. The check also keeps pop_back from cutting off a real character.
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    auto e = decode_recording_event_line(line, session, folder);
    ASSERT_TRUE(e) << e.error().diagnostic_name();
    EXPECT_EQ(state_machine::event_session_id(*e), session);
  }
}

TEST(RecorderEventLine, CompletedEventCarriesTheCheckedCapture) {
  const auto doc = parse(fixture("wire/recording/event-lines.json"));
  auto e = decode_recording_event_line(doc["valid"]["completed"].get<std::string>(), doc["sessionId"].get<std::string>(),
                                       doc["sessionFolder"].get<std::string>());
  ASSERT_TRUE(e);
  // Throws if the event is of another kind, which fails the test.
  const auto& c = std::get<state_machine::event::Completed>(*e);
  EXPECT_EQ(c.capture.clock.program_duration_ms, 4200u);
  EXPECT_EQ(c.capture.tracks.size(), 3u);
}

TEST(RecorderControlLine, WritesTheSharedLines) {
  const auto doc = parse(fixture("wire/recording/control-lines.json"));
  const std::string session = doc["sessionId"];
  const std::pair<const char*, RecordingControlAction> actions[] = {{"pause", RecordingControlAction::pause},
                                                                    {"resume", RecordingControlAction::resume},
                                                                    {"stop", RecordingControlAction::stop},
                                                                    {"cancel", RecordingControlAction::cancel}};
  for (const auto& [word, action] : actions) {
    SCOPED_TRACE(word);
    EXPECT_EQ(encode_recording_control_command(action, session), doc["lines"][word].get<std::string>());
  }
  // A session id that can't be used is refused before any line is made, under the same name as an
  // event of a foreign session.
  EXPECT_EQ(encode_recording_control_command(RecordingControlAction::stop, "abc").error().diagnostic_name(), "StaleSession");
}

// Doubled slashes and "." are ignored, and the root counts as inside itself. Comparing components
// keeps "/r/segments-old" out of "/r/segments", although the text starts the same. An empty root
// sets no bound, yet "/a/../b" is still refused, so ".." is not allowed at all. A relative path is
// refused even under the same relative root.
TEST(ContainedPath, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  const Case cases[] = {
      {"/r/segments/a.mp4", "/r/segments", true},
      {"/r//segments/./a.mp4", "/r/segments", true},
      {"/r/segments-old/a.mp4", "/r/segments", false},
      {"/r/segments", "/r/segments/", true},
      {"/r/segments/../x", "/r/segments", false},
      {"r/segments/a", "r/segments", false},
      {"/anything", "", true},
      {"/a/../b", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.root);
    EXPECT_EQ(is_contained_absolute_path(c.path, c.root), c.inside);
  }
}

// A valid capture under /r, changed one way per case.
struct CaptureCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(types::RecordedVideoPayload&);
  const char* expect;  // "ok" or the error's name
  // Strict demands the clock's epoch. Without it a missing epoch passes, but an epoch of 0 is
  // refused all the same.
  bool strict = true;
};

// The cases reach into this value by index, so the order matters: 0 is the screen, 1 the system
// audio, 2 the microphone and 3 the interaction events. All durations are 1,000, which makes 999
// and 1,001 the nearest wrong values.
types::RecordedVideoPayload good_capture() {
  using namespace types;
  RecordedVideoPayload v;
  v.session_id = "s";
  v.clock = {7, 1000, 1000};
  auto video = [](std::string id, CaptureTrackKind kind, std::string file) {
    return CaptureTrackPayload{id, kind, CaptureTrackMediaType::video, "/r/" + file, 1000, 10, 1920, 1080, RecordingCodec::h264, {}, {}};
  };
  auto audio = [](std::string id, CaptureTrackKind kind, std::string file) {
    return CaptureTrackPayload{id, kind, CaptureTrackMediaType::audio, "/r/" + file, 1000, 10, {}, {}, {}, 48000u, std::uint16_t{2}};
  };
  v.tracks = {video("screen", CaptureTrackKind::screen_video, "screen.mp4"),
              audio("system-audio", CaptureTrackKind::system_audio, "system-audio.m4a"),
              audio("microphone", CaptureTrackKind::microphone_audio, "microphone.m4a"),
              {"interaction-events", CaptureTrackKind::interaction_events, CaptureTrackMediaType::data,
               "/r/interaction-events.jsonl", 1000, 10, {}, {}, {}, {}, {}}};
  // Its codec differs from the screen track's on purpose: the test of the outputs can then tell
  // which of the two was used.
  v.deliverables = {{"share-video", CaptureDeliverableKind::share_video, "/r/out/recording.mp4", 1000, 99, 1920, 1080,
                     RecordingCodec::hevc}};
  return v;
}

// UnsafePath stands for a path that is relative or leaves the root, InvalidPayload for the other
// refusals. The file name is fixed but the folder is free: "/r/a/b/interaction-events.jsonl"
// passes and "/r/Screen.mp4" does not. Durations must match the clock exactly, so a track of 999
// and a deliverable of 1,001 both fail against 1,000. Members foreign to a track's kind are
// refused too, such as a width on the events.
TEST(CompletedCapture, ChecksInOrder) {
  using namespace types;
  const CaptureCase cases[] = {
      {"valid", [](RecordedVideoPayload&) {}, "ok"},
      {"no epoch, strict", [](RecordedVideoPayload& v) { v.clock.epoch_host_time_ns.reset(); }, "InvalidPayload"},
      {"no epoch, lenient", [](RecordedVideoPayload& v) { v.clock.epoch_host_time_ns.reset(); }, "ok", false},
      {"epoch 0", [](RecordedVideoPayload& v) { v.clock.epoch_host_time_ns = 0; }, "InvalidPayload", false},
      {"capture shorter", [](RecordedVideoPayload& v) { v.clock.capture_duration_ms = 999; }, "InvalidPayload"},
      {"track outside with no deliverable",
       [](RecordedVideoPayload& v) {
         v.tracks[1].path = "/elsewhere/system-audio.m4a";
         // With no deliverable left the answer is still UnsafePath, so the tracks' paths are
         // checked whether or not there is a share video.
         v.deliverables.clear();
       },
       "UnsafePath"},
      {"relative track", [](RecordedVideoPayload& v) { v.tracks[0].path = "screen.mp4"; }, "UnsafePath"},
      {"no tracks", [](RecordedVideoPayload& v) { v.tracks.clear(); }, "InvalidPayload"},
      {"17 tracks", [](RecordedVideoPayload& v) { v.tracks.resize(17, v.tracks[3]); }, "InvalidPayload"},
      {"two deliverables", [](RecordedVideoPayload& v) { v.deliverables.push_back(v.deliverables[0]); }, "InvalidPayload"},
      {"repeated id", [](RecordedVideoPayload& v) { v.tracks.push_back(v.tracks[0]); }, "InvalidPayload"},
      {"no screen", [](RecordedVideoPayload& v) { v.tracks.erase(v.tracks.begin()); }, "InvalidPayload"},
      {"capital S", [](RecordedVideoPayload& v) { v.tracks[0].path = "/r/Screen.mp4"; }, "InvalidPayload"},
      {"44.1 kHz", [](RecordedVideoPayload& v) { v.tracks[1].sample_rate_hz = 44100u; }, "InvalidPayload"},
      {"mono", [](RecordedVideoPayload& v) { v.tracks[2].channel_count = std::uint16_t{1}; }, "InvalidPayload"},
      {"screen without codec", [](RecordedVideoPayload& v) { v.tracks[0].codec.reset(); }, "InvalidPayload"},
      {"events with width", [](RecordedVideoPayload& v) { v.tracks[3].width_pixels = 1u; }, "InvalidPayload"},
      {"track one ms short", [](RecordedVideoPayload& v) { v.tracks[2].duration_ms = 999; }, "InvalidPayload"},
      {"track in a subfolder", [](RecordedVideoPayload& v) { v.tracks[3].path = "/r/a/b/interaction-events.jsonl"; }, "ok"},
      {"deliverable id", [](RecordedVideoPayload& v) { v.deliverables[0].id = "video"; }, "InvalidPayload"},
      {"deliverable name", [](RecordedVideoPayload& v) { v.deliverables[0].path = "/r/share.mp4"; }, "InvalidPayload"},
      {"deliverable width 0", [](RecordedVideoPayload& v) { v.deliverables[0].width_pixels = 0; }, "InvalidPayload"},
      {"deliverable one ms long", [](RecordedVideoPayload& v) { v.deliverables[0].duration_ms = 1001; }, "InvalidPayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh value, so changes don't add up.
    auto v = good_capture();
    c.change(v);
    auto r = validate_completed_capture(v.session_id, v.clock, v.tracks, v.deliverables, "/r", c.strict);
    EXPECT_EQ(r ? std::string("ok") : r.error().diagnostic_name(), c.expect);
  }
}

TEST(CompletedCapture, DerivesTheOutputs) {
  auto v = good_capture();
  auto r = validate_completed_capture(v.session_id, v.clock, v.tracks, v.deliverables, "/r", true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->final_output, "/r/out/recording.mp4");
  // No camera track means no camera output, which is not an error.
  EXPECT_EQ(r->camera_output, std::nullopt);
  EXPECT_EQ(r->video_width, 1920u);
  EXPECT_EQ(r->video_codec, types::RecordingCodec::h264);  // the screen track's, not the share video's
  // The checked capture hands on its input unchanged, so the derived outputs are additions and
  // replace nothing.
  EXPECT_EQ(r->payload, v);

  // The camera goes last and has its own size, and its path still becomes the camera output. The
  // camera is thus found by what the track says and not by its place.
  v.tracks.push_back({"camera", types::CaptureTrackKind::camera_video, types::CaptureTrackMediaType::video, "/r/camera.mp4",
                      1000, 5, 320, 240, types::RecordingCodec::h264, {}, {}});
  r = validate_completed_capture(v.session_id, v.clock, v.tracks, v.deliverables, "/r", true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->camera_output, "/r/camera.mp4");
}

// Each line is built anew from known parts. A line needs a known beginning and a known stage, or
// it is dropped whole; after that an unknown or malformed field is dropped alone, as path=/x is.
// Numbers are written afresh, so +0042 becomes 42 and -0 becomes 0, and 2147483648 is left out,
// being one above the 32-bit signed maximum. If the stage is given twice, the first one counts.
TEST(RecorderDiagnostics, PassesOnlyListedWordsAndNumbers) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  // One literal below is split after \xff because a hex escape takes in every hex digit that
  // follows, and both "e" and "d" are such digits.
  const Case cases[] = {
      {"velmora-native recording-failed stage=stop-finalize nativeCode=recordingMergeFailed path=/x status=-11800\n",
       {"velmora-native recording-failed stage=stop-finalize nativeCode=recordingMergeFailed status=-11800"}},
      // The refusal of a screen the recorded area is not on keeps its code.
      {"velmora-native recording-failed stage=start-capture nativeCode=wrongScreenShared\n",
       {"velmora-native recording-failed stage=start-capture nativeCode=wrongScreenShared"}},
      {"velmora-native recording-failed stage=cancel code=+0042", {"velmora-native recording-failed stage=cancel code=42"}},
      {"velmora-native recording-failed stage=cancel code=-0", {"velmora-native recording-failed stage=cancel code=0"}},
      {"velmora-native recording-failed stage=cancel code=2147483648 status=1x underlyingCode=+ code=",
       {"velmora-native recording-failed stage=cancel"}},
      {"velmora-native recording-summary stage=cancel", {}},
      {"velmora-native recording-failed stage=somewhere", {}},
      {"velmora-native recording-failed code=1", {}},
      {" velmora-native recording-failed stage=cancel", {}},
      {"velmora-native recording-writer-failed \t stage=append-audio  stage=cancel nativeCode=internalError status=3\r\n",
       {"velmora-native recording-writer-failed stage=append-audio status=3"}},
      {"velmora-native recording-failed stage=cancel nativeCode=cameraDenied\xff\nvelmora-native recording-fail\xff" "ed stage=cancel\n",
       {"velmora-native recording-failed stage=cancel"}},
      {"a\nvelmora-native recording-failed stage=cancel status=1\nvelmora-native recording-failed stage=drain-audio",
       {"velmora-native recording-failed stage=cancel status=1", "velmora-native recording-failed stage=drain-audio"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The result has one entry for each line that was kept, in the order of the input. Damaged
    // bytes cost only the field or the line they are in, and the last line needs no line feed.
    EXPECT_EQ(linux::safe_recording_diagnostics(c.in), c.out);
  }
}

}  // namespace
}  // namespace velmora::recording::protocol

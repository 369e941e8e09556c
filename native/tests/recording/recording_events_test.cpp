/*
 * Checks the recorder's outgoing event lines from encoding to the pipe. The first tests turn event
 * values into text and compare it byte for byte with a shared fixture or with literals, and read
 * payloads back. The later ones run RecordingEventWriter over real pipes, to show that lines from
 * several threads stay whole and that encoding and output failures are told apart.
 */
#include "recording/recording_events.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <sstream>
#include <thread>

#include "core/unique_fd.h"
#include "recording/recording_event_writer.h"
#include "support/test_pipe.h"
#include "support/wire_fixture.h"

namespace velmora::native::recording {
namespace {

using core::json::Json;

// The fixture's own session and folder are used to build the events, so the lines can be compared
// exactly. doc must stay the first member, because the other two are initialised from it.
struct Shared {
  Json doc = *core::json::parse_strict(testing::fixture_text("wire/recording/recorder-event-lines.json"));
  std::string session = doc["sessionId"];
  std::string folder = doc["sessionFolder"];
  std::string line(const char* name) const { return doc["lines"][name]; }
};

TEST(RecordingEventLine, WritesTheSharedLinesExactly) {
  const Shared f;
  const std::string& s = f.session;
  const std::string& d = f.folder;
  // Members that do not apply to a kind of track stay empty: video has no sample rate or channel
  // count, sound has no picture size or codec, and the interaction events have none of these.
  CaptureTrackPayload screen{"screen", CaptureTrackKind::screenVideo, CaptureTrackMediaType::video, d + "/screen.mp4",
                             4200, 2650112, 1920, 1080, RecordingCodec::h264, std::nullopt, std::nullopt};
  CaptureTrackPayload mic{"microphone", CaptureTrackKind::microphoneAudio, CaptureTrackMediaType::audio,
                          d + "/microphone.m4a", 4200, 67340, std::nullopt, std::nullopt, std::nullopt, 48000, 2};
  CaptureTrackPayload events{"interaction-events", CaptureTrackKind::interactionEvents, CaptureTrackMediaType::data,
                             d + "/interaction-events.jsonl", 4200, 5120, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt};
  CaptureDeliverablePayload share{"share-video", CaptureDeliverableKind::shareVideo, d + "/recording.mp4", 4200,
                                  2811904, 1920, 1080, RecordingCodec::h264};
  // The stop's own form with both sound tracks.
  const auto sound = [&](const char* id, CaptureTrackKind kind, const char* file, std::int64_t size) {
    // The file name brings its own leading slash, so it is joined to the folder directly.
    return CaptureTrackPayload{id, kind, CaptureTrackMediaType::audio, d + file, 4967, size, std::nullopt,
                               std::nullopt, std::nullopt, 48000, 2};
  };
  const std::vector<CaptureTrackPayload> with_sound = {
      {"screen", CaptureTrackKind::screenVideo, CaptureTrackMediaType::video, d + "/screen.mp4", 4967, 1048576, 1280,
       720, RecordingCodec::h264, std::nullopt, std::nullopt},
      sound("system-audio", CaptureTrackKind::systemAudio, "/system-audio.m4a", 81920),
      sound("microphone", CaptureTrackKind::microphoneAudio, "/microphone.m4a", 80896)};
  const CaptureDeliverablePayload share_720{"share-video", CaptureDeliverableKind::shareVideo, d + "/recording.mp4",
                                            4967, 1212416, 1280, 720, RecordingCodec::h264};
  const std::pair<const char*, RecordingEvent> cases[] = {
      {"healthChanged",
       event::HealthChanged{s, RecordingHealth{RecordingSourceHealth::healthy, RecordingSourceHealth::quiet,
                                               std::nullopt, std::nullopt, RecordingStorageHealth::low}}},
      {"stateChanged", event::StateChanged{s, RecordingPhase::paused, 1200}},
      {"completed", event::Completed{s, CaptureSessionClock{81723645102934u, 4210, 4200}, {screen, mic, events}, {share}}},
      {"completedWithSound", event::Completed{s, CaptureSessionClock{81723645102934u, 5012, 4967}, with_sound, {share_720}}},
      {"segmentFinalized", event::SegmentFinalized{s, 0, d + "/segments/segment-0000.mp4", 4200, 2650112, 4200}},
      {"failed", event::Failed{s, protocol::NativeErrorPayload{protocol::NativeErrorCode::invalidRequest,
                                                         "The recording frame rate must be 15, 30, or 60 FPS.", true}}},
      {"cancelled", event::Cancelled{s}},
  };
  for (const auto& [name, e] : cases) {
    SCOPED_TRACE(name);
    auto line = encoded_line(e);
    ASSERT_TRUE(line);
    // The encoded line includes its final line break, so the writer has nothing to add to it.
    EXPECT_EQ(*line, f.line(name));
  }
}

TEST(RecordingEventLine, PayloadRecordsReadBackWhatTheyWrite) {
  const Shared f;
  const Json completed = *core::json::parse_strict(f.line("completed"));
  for (const Json& t : completed["tracks"]) {
    auto track = CaptureTrackPayload::from_json(t, "track");
    ASSERT_TRUE(track);
    // Both sides are written with sorted members, so their order cannot matter, but a member that
    // was absent and came back as null would still show up as a difference.
    EXPECT_EQ(*core::json::write_sorted(track->to_json()), *core::json::write_sorted(t));  // absent stays absent
  }
  auto clock = CaptureSessionClock::from_json(completed["clock"], "clock");
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->epoch_host_time_ns, 81723645102934u);
  auto share = CaptureDeliverablePayload::from_json(completed["deliverables"][0], "d");
  ASSERT_TRUE(share);
  EXPECT_EQ(share->width_pixels, 1920);
  // A null camera reads the same as a missing one. Required words are stricter: "gone" is not a
  // known health, so the whole record is refused.
  auto health = RecordingHealth::from_json(Json{{"screen", "stalled"}, {"storage", "critical"}, {"camera", nullptr}}, "h");
  ASSERT_TRUE(health);
  EXPECT_FALSE(health->camera);
  EXPECT_FALSE(RecordingHealth::from_json(Json{{"screen", "gone"}, {"storage", "low"}}, "h"));
}

TEST(RecordingEventLine, OptionalMembersAreLeftOutAndListsKept) {
  struct Case {
    const char* name;
    RecordingEvent event;
    std::string expected;
  };
  // Members come out in alphabetical order at every level. Empty lists and a false flag are
  // written, while empty optionals vanish, so the bare clock shrinks to its one required member.
  // In the path, quotes and the line break are escaped, which keeps one event on one line; slashes
  // and UTF-8 bytes pass unchanged.
  const Case cases[] = {
      {"empty lists and a bare clock", event::Completed{"s", CaptureSessionClock{std::nullopt, std::nullopt, 0}, {}, {}},
       R"({"clock":{"programDurationMs":0},"deliverables":[],"event":"completed","schemaVersion":2,"sessionId":"s","tracks":[]})"
       "\n"},
      {"health of the screen alone",
       event::HealthChanged{"s", RecordingHealth{RecordingSourceHealth::stalled, std::nullopt, std::nullopt,
                                                 std::nullopt, RecordingStorageHealth::unknown}},
       R"({"event":"healthChanged","health":{"screen":"stalled","storage":"unknown"},"schemaVersion":2,"sessionId":"s"})"
       "\n"},
      {"quotes, line breaks, slashes and accents in a path",
       event::SegmentFinalized{"s", 3, "/tmp/a \"b\"/\xC3\xA9\n.mp4", 1, 2, 3},
       "{\"activeDurationMs\":3,\"durationMs\":1,\"event\":\"segmentFinalized\",\"index\":3,"
       "\"path\":\"/tmp/a \\\"b\\\"/\xC3\xA9\\n.mp4\",\"schemaVersion\":2,\"sessionId\":\"s\",\"sizeBytes\":2}\n"},
      {"an unrecoverable error keeps false",
       event::Failed{"s", protocol::NativeErrorPayload{protocol::NativeErrorCode::recordingFailed, "m", false}},
       R"({"error":{"code":"recordingFailed","message":"m","recoverable":false},"event":"failed","schemaVersion":2,"sessionId":"s"})"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = encoded_line(c.event);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.expected);
  }
  // The byte 0xFF cannot occur anywhere in valid UTF-8.
  EXPECT_FALSE(encoded_line(event::Cancelled{"\xFF"})) << "text that is not UTF-8 cannot be encoded";
}

using testing::Pipe;

TEST(RecordingEventWriter, ConcurrentWritersNeverSpliceLines) {
  Pipe out;
  RecordingEventWriter writer(out.write_end.get());
  // Lines far above the pipe's atomic size, so only the lock keeps them whole.
  const std::string long_a(100'000, 'a'), long_b(100'000, 'b');
  std::string all;
  // The reader must run alongside the writers. Forty lines of about 100,000 bytes come to some 4
  // MB, far more than a pipe holds, so without it the writers would block and the joins below
  // would not return.
  std::thread reader([&] {
    char buf[65536];
    // A read takes whatever is there, often part of a line, so the pieces are gathered and split
    // later. The loop ends when read returns 0, once no write end is open.
    for (ssize_t n; (n = read(out.read_end.get(), buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  });
  auto burst = [&](const std::string& path) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(writer.write(event::SegmentFinalized{"s", i, path, 1, 1, 1}));
  };
  std::thread a(burst, long_a), b(burst, long_b);
  a.join();
  b.join();
  // The order matters: both writers finish first, then closing the write end gives the reader its
  // end of input, and only then can it be joined. The writer was handed the bare descriptor, and
  // the pipe object remains its owner.
  out.write_end.reset();
  reader.join();

  std::map<std::string, int> whole;
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    auto j = core::json::parse_strict(line);
    ASSERT_TRUE(j) << "a spliced line";
    // The first letter of the path tells which thread wrote the line, so each should be counted 20
    // times with none lost or doubled.
    ++whole[(*j)["path"].get<std::string>().substr(0, 1)];
  }
  EXPECT_EQ(whole["a"], 20);
  EXPECT_EQ(whole["b"], 20);
}

TEST(RecordingEventWriter, ReportsAClosedOutputAndTriesAgainNextTime) {
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. Ignored,
  // it lets the write fail with an error that the writer can report.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe out;
  RecordingEventWriter writer(out.write_end.get());
  ASSERT_TRUE(writer.write(event::Cancelled{"s"}));
  EXPECT_EQ(writer.write(event::Cancelled{"\xFF"}).error(), RecordingEventWriteError::encoding);
  // Only the first event is in the pipe: the one that could not be encoded left no partial line
  // behind.
  EXPECT_EQ(out.drain(), "{\"event\":\"cancelled\",\"schemaVersion\":2,\"sessionId\":\"s\"}\n");
  Pipe closed;
  // With the read end closed, writes to this pipe have no reader and fail. The second call must
  // report the failure again and not pass silently after the first.
  closed.read_end.reset();
  RecordingEventWriter broken(closed.write_end.get());
  EXPECT_EQ(broken.write(event::Cancelled{"s"}).error(), RecordingEventWriteError::output);
  EXPECT_EQ(broken.write(event::Cancelled{"s"}).error(), RecordingEventWriteError::output);
}

}  // namespace
}  // namespace velmora::native::recording

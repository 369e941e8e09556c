// Markers, ranges, health, tracks, finished captures and devices: each reader
// against the forms it must take and refuse, and the writers' exact output.
#include <gtest/gtest.h>

#include "recording/types/capture.h"
#include "recording/types/devices.h"
#include "recording/types/health.h"
#include "recording/types/markers.h"
#include "recording/types/tracks.h"
#include "test_json.h"

namespace velmora::recording::types {
namespace {
using testing::compact;
using testing::fixture;
using testing::parse;

// One JSON text and whether the reader under test must accept it.
struct ReadCase {
  const char* text;
  bool reads;
};

// Runs one reader over a table of texts. A text counts as read only if the strict parser takes it
// and the reader then returns a value, so a false case does not tell which of the two refused it.
template <std::size_t N, class Read>
void check_reads(const ReadCase (&cases)[N], Read read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = core::json::parse_strict(c.text);
    const bool reads = doc && read(*doc).has_value();
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(RecordingMarkers, ReadForms) {
  // The timestamp takes the whole unsigned 64-bit range but no sign or fraction. A missing kind is
  // fine while a null one is not, and {"mistake":null} is a second spelling of a kind. Unknown
  // members are skipped, repeated ones are refused. In the array form two or four items pass; one
  // is too few and five are too many.
  const ReadCase cases[] = {
      {R"({"id":"m","timestampMs":0})", true},
      {R"({"id":"m","timestampMs":0,"label":null})", true},
      {R"({"id":"m","timestampMs":18446744073709551615})", true},
      {R"({"id":"m","timestampMs":-1})", false},
      {R"({"id":"m","timestampMs":1.5})", false},
      {R"({"id":"m"})", false},
      {R"({"id":"m","timestampMs":0,"kind":"Mistake"})", false},
      {R"({"id":"m","timestampMs":0,"kind":null})", false},
      {R"({"id":"m","timestampMs":0,"kind":3})", false},
      {R"({"id":"m","timestampMs":0,"kind":{"mistake":null}})", true},
      {R"({"id":"m","timestampMs":0,"extra":{"a":[1]}})", true},
      {R"({"id":"m","id":"n","timestampMs":0})", false},
      {R"(["m",250])", true},
      {R"(["m",250,"accepted",null])", true},
      {R"(["m",250,"accepted",null,5])", false},
      {R"(["m"])", false},
  };
  check_reads(cases, [](const core::json::Json& v) { return read_marker(v, ""); });

  // The array form is positional: id, timestamp, kind, label. A null label reads as no label.
  auto accepted = read_marker(parse(R"(["m",250,"accepted",null])"), "");
  EXPECT_EQ(*accepted, (RecordingMarker{"m", 250, RecordingMarkerKind::accepted, std::nullopt}));
}

TEST(RecordingMarkers, WriteLabelOnlyWhenPresent) {
  EXPECT_EQ(compact(to_json(RecordingMarker{"a", 5, RecordingMarkerKind::normal, std::nullopt})),
            R"({"id":"a","timestampMs":5,"kind":"normal"})");
  EXPECT_EQ(compact(to_json(RecordingMarker{"a", 5, RecordingMarkerKind::chapter, "Intro"})),
            R"({"id":"a","timestampMs":5,"kind":"chapter","label":"Intro"})");
  auto range = read_rejected_range(parse(R"({"id":"r","startMs":900,"endMs":100})"), "");
  ASSERT_TRUE(range);  // no relation between the two is checked on reading
  EXPECT_EQ(compact(to_json(*range)), R"({"id":"r","startMs":900,"endMs":100})");
  // A range has no optional part, so an array without its end is refused.
  EXPECT_FALSE(read_rejected_range(parse(R"(["r",1])"), ""));
}

TEST(RecordingHealth, ReadForms) {
  // Unlike a marker, health refuses unknown members. "low" is a word for storage only, so it fails
  // as the screen's state, and words must match in case. The array form needs all five items, with
  // null for a source that is not there; four are refused.
  const ReadCase cases[] = {
      {R"({"screen":"healthy","storage":"healthy"})", true},
      {R"({"screen":"healthy","storage":"low","microphone":"quiet"})", true},
      {R"({"screen":"healthy","storage":"healthy","extra":1})", false},
      {R"({"screen":"Quiet","storage":"healthy"})", false},
      {R"({"screen":"low","storage":"healthy"})", false},
      {R"({"screen":"healthy"})", false},
      {R"(["healthy",null,null,null])", false},
      {R"(["healthy",null,"quiet",null,"critical"])", true},
  };
  check_reads(cases, [](const core::json::Json& v) { return read_health(v, ""); });

  auto h = read_health(parse(fixture("wire/recording/health.json")), "");
  ASSERT_TRUE(h);
  // A default record writes its missing sources as null instead of leaving them out, so the output
  // has the same five members whatever is recorded.
  EXPECT_EQ(compact(to_json(RecordingHealth{})),
            R"({"screen":"healthy","microphone":null,"systemAudio":null,"camera":null,"storage":"healthy"})");
  EXPECT_EQ(h->microphone, RecordingSourceHealth::quiet);
  EXPECT_EQ(h->storage, RecordingStorageHealth::low);
}

TEST(RecordingErrorPayload, SkipsOtherKeysAndNeedsAllThree) {
  // The code is free text to the reader and the message may be empty; only the presence of the
  // three members counts. The extra one is dropped on writing.
  auto e = read_error_payload(parse(R"({"code":"anything","message":"","recoverable":false,"extra":1})"), "");
  ASSERT_TRUE(e);
  EXPECT_EQ(compact(to_json(*e)), R"({"code":"anything","message":"","recoverable":false})");
  EXPECT_FALSE(read_error_payload(parse(R"({"code":"x","message":"m"})"), ""));
}

TEST(CaptureTrack, ReadForms) {
  // Words and member names are case sensitive: "durationms" is just an unknown member, which
  // leaves the required durationMs missing. 1e3 is refused although it equals 1000. widthPixels
  // must fit 32 bits, so 4294967296 is one too many, and channelCount must fit 16, so 65536 is
  // too. A repeated member is refused even when the first was null. The array form needs all
  // eleven items, nulls included.
  const ReadCase cases[] = {
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2})", true},
      {R"({"id":"s","kind":{"screenVideo":null},"mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2})", true},
      {R"({"id":"s","kind":{"screenVideo":{}},"mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2})", false},
      {R"({"id":"s","kind":"ScreenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2})", false},
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationms":1,"sizeBytes":2})", false},
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1e3,"sizeBytes":2})", false},
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2,"widthPixels":null,"widthPixels":3})", false},
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2,"widthPixels":4294967296})", false},
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2,"channelCount":65536})", false},
      {R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2,"note":[{}]})", true},
      {R"(["s","screenVideo","video","/p",1,2,null,null,null,null,null])", true},
      {R"(["s","screenVideo","video","/p",1,2,null,null,null,null])", false},
  };
  check_reads(cases, [](const core::json::Json& v) { return read_track(v, ""); });

  // Here both kind and mediaType are spelled as an object holding {}. The default source refuses
  // that spelling for kind in the table above, while journal and event lines accept it.
  const char* buffered = R"({"id":"s","kind":{"screenVideo":{}},"mediaType":{"video":{}},"path":"/p","durationMs":1,"sizeBytes":2})";
  EXPECT_TRUE(read_track(parse(buffered), "", RecordSource::journal_line));
  EXPECT_TRUE(read_track(parse(buffered), "", RecordSource::event_line));

  // Members may come in any order and a null codec counts as absent. The writer puts them back in
  // its own order and leaves the absent ones out.
  auto t = read_track(parse(R"({"sizeBytes":2,"codec":null,"path":"/p","durationMs":1,"mediaType":"video","kind":"screenVideo","id":"s"})"), "");
  ASSERT_TRUE(t);
  EXPECT_EQ(compact(to_json(*t)), R"({"id":"s","kind":"screenVideo","mediaType":"video","path":"/p","durationMs":1,"sizeBytes":2})");
}

TEST(CaptureClock, ReadsAndWritesNulls) {
  // Only programDurationMs is required. The other two read as empty and, unlike a track's optional
  // members, are written back as null.
  auto c = read_clock(parse(R"({"programDurationMs":1500,"note":1})"), "");
  ASSERT_TRUE(c);
  EXPECT_EQ(compact(to_json(*c)), R"({"epochHostTimeNs":null,"captureDurationMs":null,"programDurationMs":1500})");
  // Without the program duration the clock is refused even if both other times are there. The
  // array form takes exactly three items, where null stands for an absent time.
  const ReadCase cases[] = {
      {R"({"epochHostTimeNs":5,"captureDurationMs":7})", false},
      {R"({"programDurationMs":1,"programDurationMs":2})", false},
      {R"([5,null,7])", true},
      {R"([5,null])", false},
      {R"([5,null,7,8])", false},
      {R"({"programDurationMs":18446744073709551615})", true},
      {R"({"programDurationMs":-1})", false},
  };
  check_reads(cases, [](const core::json::Json& v) { return read_clock(v, ""); });
  // An absent start time and a start time of zero are different values, and equality must keep
  // them apart.
  EXPECT_NE((CaptureSessionClock{std::nullopt, std::nullopt, 5}), (CaptureSessionClock{0, std::nullopt, 5}));
}

TEST(CaptureDeliverable, KindFormsDependOnTheSource) {
  // Splices raw JSON in as the kind, so each check below differs in that member alone. The width
  // is the largest 32-bit value, which means the accepted cases prove that bound as well.
  auto with_kind = [](std::string_view kind) {
    return parse(std::string(R"({"id":"share-video","kind":)") + std::string(kind) +
                 R"(,"path":"/r/recording.mp4","durationMs":1,"sizeBytes":1,"widthPixels":4294967295,"heightPixels":1,"codec":"h264"})");
  };
  EXPECT_TRUE(read_deliverable(with_kind(R"("shareVideo")"), ""));
  EXPECT_TRUE(read_deliverable(with_kind(R"({"shareVideo":null})"), ""));
  EXPECT_FALSE(read_deliverable(with_kind(R"("ShareVideo")"), ""));
  EXPECT_FALSE(read_deliverable(with_kind(R"({"shareVideo":1})"), ""));
  // The object form must hold exactly one member.
  EXPECT_FALSE(read_deliverable(with_kind(R"({"shareVideo":null,"x":null})"), ""));
  EXPECT_FALSE(read_deliverable(with_kind(R"({"shareVideo":{}})"), ""));
  // A journal line does not widen the accepted forms here, although it does for a track's kind;
  // for a deliverable the {} spelling is taken from an event line.
  EXPECT_FALSE(read_deliverable(with_kind(R"({"shareVideo":{}})"), "", RecordSource::journal_line));
  EXPECT_TRUE(read_deliverable(with_kind(R"({"shareVideo":{}})"), "", RecordSource::event_line));
  // This array has seven items, one fewer than the eight members of a deliverable, and is refused.
  EXPECT_FALSE(read_deliverable(parse(R"(["share-video","shareVideo","/p",1,1,1,1])"), ""));

  // capture.json appends sha256 to the deliverable's own members; it reads back as the same eight.
  auto d = read_deliverable(with_kind(R"("shareVideo")"), "");
  core::json::Json entry = core::json::Json::object();
  append_deliverable_members(entry, *d);
  entry["sha256"] = "00";
  EXPECT_EQ(read_deliverable(entry, ""), d);
}

TEST(RecordedVideo, ReadsTheHelpersCompletedCapture) {
  auto v = read_recorded_video(parse(fixture("wire/recording/completed-capture.json")), "", RecordSource::event_line);
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(v->clock.program_duration_ms, 4200u);
  ASSERT_EQ(v->tracks.size(), 3u);
  for (const auto& t : v->tracks) EXPECT_TRUE(follows_finished_convention(t)) << t.id;
  ASSERT_EQ(v->deliverables.size(), 1u);
  // The capture came in as an event line but is read back under the default source, so the writer
  // must use spellings that the stricter reader also takes.
  EXPECT_EQ(read_recorded_video(to_json(*v), ""), v);
  // Reading asks for the two lists but not for anything in them.
  EXPECT_TRUE(read_recorded_video(parse(R"({"sessionId":"s","clock":{"programDurationMs":1},"tracks":[],"deliverables":[]})"), ""));
}

TEST(CaptureDeliverable, ListsComparePathsByComponent) {
  CaptureDeliverablePayload a{.id = "share-video", .path = "/r/s/recording.mp4"};
  CaptureDeliverablePayload b = a;
  // The doubled slash and the single dot add no component, so this is the same file as
  // /r/s/recording.mp4 though the strings differ.
  b.path = "/r//s/./recording.mp4";
  EXPECT_TRUE(same_deliverables({a}, {b}));
  b.path = "/r/t/recording.mp4";
  EXPECT_FALSE(same_deliverables({a}, {b}));
}

TEST(RecordingDevices, ReadsTheHelpersReplyAndChecksIt) {
  auto d = read_input_devices(parse(fixture("wire/recording/input-devices.json")), "");
  ASSERT_TRUE(d) << d.error().message();
  // Reading settles the shape and types; the limits on counts and lengths are a separate check,
  // which the table below exercises on values built in memory.
  EXPECT_TRUE(check_input_devices(*d));
  EXPECT_EQ(d->microphones[1].name, "  Yeti Stereo Microphone");  // kept untrimmed
  EXPECT_EQ(compact(to_json(d->cameras[0])), R"({"id":"/dev/video0","name":"Integrated Camera","isDefault":false})");

  RecordingInputDevice ok{"id", "Mic", false};
  struct Case {
    const char* name;
    RecordingInputDevices devices;
    bool valid;
  };
  // A list may hold 64 devices, and an id 1024 bytes; one more of either fails, and so does a name
  // of 1025 bytes. An id must not be empty and a name must not be blank, even though a name with
  // leading spaces is kept as it is.
  const Case cases[] = {
      {"empty lists", {}, true},
      {"64 microphones", {std::vector(64, ok), {}}, true},
      {"65 microphones", {std::vector(65, ok), {}}, false},
      {"65 cameras", {{}, std::vector(65, ok)}, false},
      {"blank name", {{{"id", "   ", false}}, {}}, false},
      {"empty id", {{{"", "Mic", false}}, {}}, false},
      {"1024-byte id", {{{std::string(1024, 'i'), "Mic", false}}, {}}, true},
      {"1025-byte id", {{{std::string(1025, 'i'), "Mic", false}}, {}}, false},
      {"1025-byte name", {{}, {{"id", std::string(1025, 'n'), false}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_input_devices(c.devices), c.valid);
  }
  // isDefault must be a JSON boolean: the number 1 is not taken for true, and leaving the member
  // out does not mean false.
  EXPECT_FALSE(read_input_device(parse(R"({"id":"a","name":"b","isDefault":1})"), ""));
  EXPECT_FALSE(read_input_device(parse(R"({"id":"a","name":"b"})"), ""));
  EXPECT_EQ(read_input_device(parse(R"(["a","b",true])"), ""), (RecordingInputDevice{"a", "b", true}));
}

TEST(RecordingAudioLevel, Checks) {
  auto l = read_audio_level(parse(fixture("wire/recording/audio-level.json")), "");
  ASSERT_TRUE(l);
  EXPECT_TRUE(check_audio_level(*l));
  struct Case {
    RecordingAudioLevel level;
    bool valid;
  };
  // The upper bounds are inclusive: a level of 4.0 and a count of 10'000'000 pass, 4.0000001 and
  // 10'000'001 do not. Zeros pass and negative levels fail. Infinity has no JSON spelling, so that
  // case can only be built in memory.
  const Case cases[] = {
      {{4.0, 4.0, 10'000'000}, true},
      {{0, 0, 0}, true},
      {{4.0000001, 0, 1}, false},
      {{0, -0.1, 1}, false},
      {{0, 0, 10'000'001}, false},
      {{std::numeric_limits<double>::infinity(), 0, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_audio_level(c.level), c.valid) << c.level.rms << " " << c.level.peak;
  // A fractional sample count fails in the reader already, before the range check could see it.
  EXPECT_FALSE(read_audio_level(parse(R"({"rms":0,"peak":0,"sampleCount":12.5})"), ""));
}

}  // namespace
}  // namespace velmora::recording::types

// The pure rules of markers, retakes, helper replies and recovery requests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "core/uuid.h"
#include "platform/linux/helper_envelope.h"
#include "recording/linux/marker_rules.h"
#include "recording/linux/recovery_request.h"
#include "recording/preview_handoff/preview_handoff.h"
#include "recording/types/devices.h"
#include "test_json.h"

namespace velmora::recording::linux {
namespace {

using namespace std::chrono_literals;
using testing::fixture;
using types::RecordingMarker;
using types::RecordingMarkerKind;
using E = RecordingProviderError;

// Trimming comes before the length check: 80 bytes between two blanks make 82, yet the label is
// kept, while 81 bytes after trimming are refused. A label that is blank after trimming counts as
// none before the kind is looked at, so a normal marker takes "  \t " but refuses "Intro".
TEST(MarkerRules, LabelsAreTrimmedAndKeptOnlyOnChapters) {
  const std::string eighty(80, 'a');
  struct Case {
    RecordingMarkerKind kind;
    std::optional<std::string> label;
    // Two layers with different meanings: an empty optional is a success without a label, an
    // unexpected value is a refusal. The comparison below covers both.
    std::expected<std::optional<std::string>, E> kept;
  } cases[] = {
      {RecordingMarkerKind::chapter, "  Intro", std::optional<std::string>("Intro")},
      {RecordingMarkerKind::chapter, "\tOutro \n", std::optional<std::string>("Outro")},
      {RecordingMarkerKind::chapter, eighty, std::optional<std::string>(eighty)},
      {RecordingMarkerKind::chapter, " " + eighty + " ", std::optional<std::string>(eighty)},
      {RecordingMarkerKind::chapter, eighty + "a", std::unexpected(E::invalid_request)},
      // 81 bytes in 41 characters: the limit is in bytes.
      {RecordingMarkerKind::chapter, "a" + [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xc3\xa9"; return s; }(),
       std::unexpected(E::invalid_request)},
      {RecordingMarkerKind::chapter, "   ", std::optional<std::string>()},
      {RecordingMarkerKind::chapter, std::nullopt, std::optional<std::string>()},
      {RecordingMarkerKind::normal, "Intro", std::unexpected(E::invalid_request)},
      {RecordingMarkerKind::accepted, "x", std::unexpected(E::invalid_request)},
      {RecordingMarkerKind::normal, "  \t ", std::optional<std::string>()},
      {RecordingMarkerKind::mistake, std::nullopt, std::optional<std::string>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label.value_or("<none>"));
    EXPECT_EQ(marker_label(c.kind, c.label), c.kept);
  }
}

// The time since the resume is cut to whole milliseconds and added to the active time: 10,000 +
// 1,500 = 11,500, while 999,999 ns adds 0. A negative time also adds 0; turned into an unsigned
// number it would push the marker far ahead.
TEST(MarkerRules, TimestampsAddTheTimeSinceTheResumeAndSaturate) {
  // Near this limit a plain sum would wrap: kMax - 1 plus 5 comes out as 3, which would sort the
  // newest marker to the front. The expected result stays at kMax.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t active;
    std::chrono::nanoseconds since;
    std::uint64_t expected;
  } cases[] = {
      {10'000, 1'500ms, 11'500},
      {10'000, 0ns, 10'000},
      {10'000, 999'999ns, 10'000},  // whole milliseconds, rounded down
      {10'000, -5ms, 10'000},
      {kMax - 1, 5ms, kMax},
      {kMax, 1ms, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    EXPECT_EQ(marker_timestamp_ms(c.active, c.since), c.expected);
  }
}

// Insertion keeps the list sorted by time and puts a new marker behind those of equal time. Step
// by step: a, then ba, bac, dbac and last dbeac, as e at 100 goes behind b at 100 but ahead of a
// at 500.
TEST(MarkerRules, MarkersOfEqualTimeKeepTheirOrderOfCreation) {
  std::vector<RecordingMarker> markers;
  // Only the first element spells out the pair; the others are converted to its type. The cast is
  // needed because braces refuse to narrow an int to an unsigned 64-bit value.
  for (auto [id, t] : {std::pair{"a", 500}, {"b", 100}, {"c", 500}, {"d", 0}, {"e", 100}})
    insert_marker(markers, {id, static_cast<std::uint64_t>(t), RecordingMarkerKind::normal, std::nullopt});
  std::string order;
  for (const auto& m : markers) order += m.id;
  EXPECT_EQ(order, "dbeac");
}

// The start is the greatest accepted time strictly below the active time, or 0 if there is none;
// the end is the active time itself. Times 1,000, 4,000 and 3,000 with an end of 5,000 give 4,000,
// so the choice goes by time and not by place in the list. Markers of other kinds don't count.
TEST(MarkerRules, RetakesStartAtTheLatestAcceptedPointBeforeTheEnd) {
  auto marker = [](RecordingMarkerKind kind, std::uint64_t t) { return RecordingMarker{"m", t, kind, std::nullopt}; };
  const auto accepted = RecordingMarkerKind::accepted;
  struct Case {
    const char* name;
    std::vector<RecordingMarker> markers;
    std::uint64_t active;
    RetakeBounds bounds;
  } cases[] = {
      {"accepted before and after", {marker(accepted, 2'000), marker(accepted, 9'000)}, 8'000, {2'000, 8'000}},
      {"none accepted", {marker(RecordingMarkerKind::chapter, 3'000)}, 8'000, {0, 8'000}},
      {"accepted at the end is not before it", {marker(accepted, 8'000)}, 8'000, {0, 8'000}},
      {"latest of several", {marker(accepted, 1'000), marker(accepted, 4'000), marker(accepted, 3'000)}, 5'000,
       {4'000, 5'000}},
      {"nothing recorded", {}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(retake_bounds(c.markers, c.active), c.bounds);
  }
}

// Member order, blanks around the object and an extra error member do no harm. A version given as
// text, a repeated member or a second value after the object refuses the whole reply, even where
// the data itself could be read.
TEST(HelperEnvelope, OnlyASuccessfulVersionOneReplyWithDataIsRead) {
  struct Case {
    const char* reply;
    bool accepted;
  } cases[] = {
      {R"({"schemaVersion":1,"ok":true,"data":{"microphones":[],"cameras":[]}})", true},
      {R"({"schemaVersion":1,"ok":true,"data":{"microphones":[],"cameras":[]},"error":{"code":"x"}})", true},
      {" {\"ok\":true,\"schemaVersion\":1,\"data\":{\"microphones\":[],\"cameras\":[]}}\n\t", true},
      {R"({"schemaVersion":1,"ok":true,"data":null})", false},
      {R"({"schemaVersion":1,"ok":true})", false},
      {R"({"schemaVersion":2,"ok":true,"data":{"microphones":[],"cameras":[]}})", false},
      {R"({"schemaVersion":1,"ok":false,"data":{"microphones":[],"cameras":[]}})", false},
      {R"({"schemaVersion":"1","ok":true,"data":{"microphones":[],"cameras":[]}})", false},
      {R"({"schemaVersion":1,"ok":true,"ok":true,"data":{"microphones":[],"cameras":[]}})", false},
      {R"({"schemaVersion":1,"ok":true,"data":{"microphones":[],"cameras":[]}} {})", false},
      {R"({"schemaVersion":1,"ok":true,"data":{"microphones":[]}})", false},
      {R"([1,true])", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The payload reader is handed in, so a good envelope alone is not enough: data without
    // cameras fails too. Both kinds of failure reach the caller as the same protocol error.
    auto read = platform::linux::envelope_payload(c.reply, types::read_input_devices);
    EXPECT_EQ(read.has_value(), c.accepted);
    if (!read) {
      EXPECT_EQ(read.error(), E::protocol);
    }
  }
}

TEST(RecoveryRequest, IsWrittenAsTheSharedSample) {
  const std::string dir = "/home/u/.local/share/com.velmora.desktop/recordings/3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10";
  NativeRecoveryRequest request{"3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10",
                                dir,
                                {dir + "/segments/segment-0000.mp4", dir + "/segments/segment-0001.mp4"},
                                false,
                                true,
                                true,
                                false};
  // This compares text, not parsed JSON, so the order of the members and the spacing are part of
  // what must stay the same.
  EXPECT_EQ(write_recovery_request(request), fixture("wire/recording/recovery-request.json"));

  // An empty list is still written as [] and not left out, so the member is present in each
  // request.
  request.segment_paths.clear();
  EXPECT_NE(write_recovery_request(request)->find(R"("segmentPaths":[],)"), std::string::npos);
  // The byte 0xff never occurs in UTF-8, so this path has no JSON text form. The whole request is
  // given up; a replaced character would name a different file.
  request.segment_paths = {dir + "/segments/\xff.mp4"};
  EXPECT_EQ(write_recovery_request(request), std::nullopt);
}

TEST(RecoveryRequest, TheSharedReplyIsReadAndAMissingPayloadIsNone) {
  auto read = read_recovery_envelope(fixture("wire/recording/recovery-envelope.json"));
  // The outer layer tells whether the reply could be read, the inner one whether it had a payload.
  // Both must hold before the double dereference below.
  ASSERT_TRUE(read && *read);
  const NativeRecoveryPayload& payload = **read;
  // The recovered clock may lack its epoch, which is not an error here.
  EXPECT_EQ(payload.clock.epoch_host_time_ns, std::nullopt);
  EXPECT_EQ(payload.clock.program_duration_ms, 2000u);
  ASSERT_EQ(payload.tracks.size(), 2u);
  EXPECT_EQ(payload.tracks[1].sample_rate_hz, 48000u);
  ASSERT_EQ(payload.deliverables.size(), 1u);
  EXPECT_EQ(payload.deliverables[0].size_bytes, 1343488u);

  // A null or absent payload is a success with nothing in it, unlike the device reply above, where
  // the same envelope is a protocol error.
  EXPECT_EQ(read_recovery_envelope(R"({"schemaVersion":1,"ok":true,"data":null})"), std::nullopt);
  EXPECT_EQ(read_recovery_envelope(R"({"schemaVersion":1,"ok":true})"), std::nullopt);
  // In turn: a payload without its deliverables, a payload whose clock is null, and a reply that
  // reports failure. A payload that is present but incomplete is thus never taken for a missing
  // one.
  const char* refused[] = {
      R"({"schemaVersion":1,"ok":true,"data":{"clock":{"programDurationMs":1},"tracks":[]}})",
      R"({"schemaVersion":1,"ok":true,"data":{"clock":null,"tracks":[],"deliverables":[]}})",
      R"({"schemaVersion":1,"ok":false,"error":{"code":"internal","message":"m","recoverable":true}})",
  };
  for (const char* reply : refused) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(read_recovery_envelope(reply), std::unexpected(E::protocol));
  }
}

// The store's list is tried first and the manifest's second. The second is dropped if it is empty
// or names the same paths; these are compared by components, so "/r//s/./a.mp4" equals
// "/r/s/a.mp4" and the store's spelling is the one kept. An empty store still yields an empty
// first attempt.
TEST(RecoveryRequest, TheManifestListIsASecondAttemptOnlyWhenItDiffers) {
  using List = std::vector<std::string>;
  struct Case {
    const char* name;
    List manifest;
    List store;
    std::vector<List> attempts;
  } cases[] = {
      {"equal", {"/r/s/a.mp4", "/r/s/b.mp4"}, {"/r/s/a.mp4", "/r/s/b.mp4"}, {{"/r/s/a.mp4", "/r/s/b.mp4"}}},
      {"equal by components", {"/r//s/./a.mp4"}, {"/r/s/a.mp4"}, {{"/r/s/a.mp4"}}},
      {"empty manifest", {}, {"/r/s/a.mp4"}, {{"/r/s/a.mp4"}}},
      {"store has the unlisted next", {"/r/s/a.mp4"}, {"/r/s/a.mp4", "/r/s/b.mp4"},
       {{"/r/s/a.mp4", "/r/s/b.mp4"}, {"/r/s/a.mp4"}}},
      {"other path", {"/r/s/c.mp4"}, {"/r/s/a.mp4"}, {{"/r/s/a.mp4"}, {"/r/s/c.mp4"}}},
      {"empty store", {"/r/s/a.mp4"}, {}, {{}, {"/r/s/a.mp4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recovery_attempts(c.manifest, c.store), c.attempts);
  }
}

// A top-level box: its 32-bit size, its type and `body` bytes.
std::string box(const char* type, std::size_t body, std::optional<std::uint32_t> stated = std::nullopt) {
  // The size counts the 8 bytes of the header, so a body of 16 gives 24. A stated size replaces it
  // without changing the bytes, which lets a case lie about its length.
  const std::uint32_t size = stated.value_or(static_cast<std::uint32_t>(body + 8));
  // Highest byte first: a body of 700 gives 708, written as 00 00 02 C4. Each cast keeps just the
  // low 8 bits.
  std::string out{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                  static_cast<char>(size)};
  out += type;
  return out + std::string(body, 'x');
}

// The answer is true only if the boxes can be followed and no whole fragment turns up. An unknown
// box, an impossible size or media data without its header gives false, so a doubtful segment is
// not written off as empty.
TEST(RecoveryRequest, ASegmentWithoutAWholeFragmentHoldsNoPicture) {
  const std::string head = box("ftyp", 16) + box("moov", 700);
  // A whole fragment is both boxes, 208 + 5,008 = 5,216 bytes. The torn cases shorten the bytes
  // but not the stated size: media data that claims 5,008 bytes is cut to 2,000.
  const std::string fragment = box("moof", 200) + box("mdat", 5000);
  struct Case {
    const char* name;
    std::string bytes;
    bool nothing;
  } cases[] = {
      {"empty", "", true},
      {"header and empty index", head, true},
      {"a box header cut short", head + "\0\0", true},
      {"a fragment header cut short", head + box("moof", 200).substr(0, 100), true},
      {"media data cut short", head + box("moof", 200) + box("mdat", 5000).substr(0, 2000), true},
      {"one whole fragment", head + fragment, false},
      {"a whole fragment, then a torn one", head + fragment + fragment.substr(0, 300), false},
      {"media data without a fragment header", head + box("mdat", 5000), false},
      {"a box of another kind", head + box("uuid", 20), false},
      {"a size below its header", head + box("moov", 0, 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The random name keeps test runs at the same time from using each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("velmora-segment-" + core::Uuid::v4().to_string());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(holds_no_picture(path.string()), c.nothing);
    std::filesystem::remove(path);
  }
  // A file that can't be opened gives false: failing to read it is no proof that it is empty.
  EXPECT_FALSE(holds_no_picture("/nonexistent/segment-0000.mp4"));
}

TEST(PreviewHandoff, TheConfirmationGoesOnceAfterBothChanges) {
  // Room for one message lets the confirmation wait here although nobody is receiving yet.
  auto channel = std::make_shared<preview_handoff::ConfirmationSender::Channel>(asio::system_executor(), 1);
  preview_handoff::CompletionCounter counter{2, std::make_unique<preview_handoff::ConfirmationSender>(channel)};
  std::vector<bool> sent_after;
  for (int call = 0; call < 3; ++call) {
    preview_handoff::complete(counter);
    sent_after.push_back(counter.sender == nullptr);
  }
  // The first call leaves the sender in place, the second uses it up and clears it. The third
  // finds none and leaves the count at 0 instead of going below.
  EXPECT_EQ(sent_after, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(counter.remaining, 0);
  // Exactly one confirmation is waiting.
  int waiting = 0;
  // Each successful try takes one message out and runs the handler at once; the loop ends when the
  // channel is empty.
  while (channel->try_receive([&](asio::error_code, bool) { ++waiting; })) {
  }
  EXPECT_EQ(waiting, 1);
}

}  // namespace
}  // namespace velmora::recording::linux

// Making and finalizing segments with a writer that drops in a file made by
// the ffmpeg command line.
#include "recording/segment.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/unique_fd.h"
#include "linux/media/av_encoded_samples.h"
#include "recording/media_validator.h"
#include "recording/recording_errors.h"
#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::shell_output;
using native::testing::TempFolder;

constexpr const char* kId = "6a1f4c2e-93b7-4d0a-8e5f-1b2c3d4e5f60";

// Shared between the fixture and the recorders it makes, so the counts can be read however long a
// segment keeps its recorder.
struct WriterLog {
  int detaches = 0;
  int finishes = 0;
};

// Encodes nothing: the file appears only in finish, as a copy of a ready one. The duration it
// reports is set apart from that file, so a test can make the two disagree.
class DroppingRecorder final : public SegmentRecorder {
 public:
  DroppingRecorder(std::string path, std::string source, MediaTime recorded, bool finish_fails,
                   std::shared_ptr<WriterLog> log)
      : path_(std::move(path)), source_(std::move(source)), recorded_(recorded), finish_fails_(finish_fails),
        log_(std::move(log)) {}

  protocol::NativeResult<void> attach(ScreenCaptureStream&) override { return {}; }
  RecordingDetachTiming detach(ScreenCaptureStream&) override {
    ++log_->detaches;
    return {};
  }
  protocol::NativeResult<void> finish() override {
    ++log_->finishes;
    // The copy comes before the failure, so a recorder told to fail still leaves a complete file.
    // AFailedFinishIsJudgedByTheFile depends on this order.
    fs::copy_file(source_, path_);
    if (finish_fails_) return std::unexpected(protocol::NativeFailure{recording_failed()});
    return {};
  }
  // The writer's own count, which finalizing compares with the duration read from the file.
  MediaTime recorded_duration() override { return recorded_; }
  protocol::NativeResult<void> wait_until_started(std::chrono::nanoseconds) override { return {}; }
  std::optional<std::uint64_t> epoch_host_time_nanoseconds() override { return 1; }
  void cancel() override {}

 private:
  std::string path_, source_;
  MediaTime recorded_;
  bool finish_fails_;
  std::shared_ptr<WriterLog> log_;
};

// Gives finalize a stream to detach from; DroppingRecorder ignores it, so it never has to deliver
// a sample.
class NoStream final : public ScreenCaptureStream {
 public:
  protocol::NativeResult<void> add_output(StreamOutputType, StreamOutput*) override { return {}; }
  protocol::NativeResult<void> remove_output(StreamOutputType, StreamOutput*) override { return {}; }
};

// Counts how often a file is opened and read through.
class CountingReader final : public EncodedSampleReader {
 public:
  struct Counts {
    int opens = 0;
    int reads = 0;
  };
  // Held by pointer because open is const: the pointer stays fixed while the numbers behind it can
  // still change. Opened files share it, so their reads are counted here too.
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();

  std::expected<std::unique_ptr<EncodedSampleFile>, EncodedSampleError> open(const std::string& path) const override {
    // Counted before the real open, so a failed attempt counts as well.
    ++counts->opens;
    auto file = inner_.open(path);
    if (!file) return std::unexpected(file.error());
    return std::make_unique<CountedFile>(std::move(*file), counts);
  }

 private:
  // Passes everything on to the real file and adds one for each pass through the samples, however
  // many samples that pass visits.
  class CountedFile final : public EncodedSampleFile {
   public:
    CountedFile(std::unique_ptr<EncodedSampleFile> inner, std::shared_ptr<Counts> counts)
        : inner_(std::move(inner)), counts_(std::move(counts)) {}
    const std::vector<MediaStreamInfo>& streams() const override { return inner_->streams(); }
    bool read(const std::vector<std::size_t>& wanted, const std::function<bool(const EncodedSample&)>& visit) override {
      ++counts_->reads;
      return inner_->read(wanted, visit);
    }

   private:
    std::unique_ptr<EncodedSampleFile> inner_;
    std::shared_ptr<Counts> counts_;
  };
  linux_platform::media::AvEncodedSampleReader inner_;
};

// Making the media file takes an ffmpeg run, so it is done once for the suite and kept in static
// members. Store, event file and counters are new for each test.
class SegmentTest : public ::testing::Test {
 protected:
  static inline std::unique_ptr<TempFolder> stock;
  static inline std::string segment_file;
  static inline std::int64_t segment_ms = 0;

  static void SetUpTestSuite() {
    stock = std::make_unique<TempFolder>();
    segment_file = stock->file("segment.mp4");
    // One second of 640x360 video at 30 frames a second with one stereo AAC track, in a fragmented
    // MP4. The tests rely on this make-up: one video track, one audio track, 30 frames a second.
    ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=640x360:r=30:d=1 -f lavfi -i "
                             "sine=f=440:d=1 -map 0:v -map 1:a -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p "
                             "-c:a aac -ar 48000 -ac 2 -movflags +frag_keyframe+empty_moov+default_base_moof '" +
                             segment_file + "'"));
    const auto validated =
        validate_recording(linux_platform::media::AvEncodedSampleReader{}, segment_file, MediaTime::invalid(), 1, 1, 30);
    ASSERT_TRUE(validated.has_value());
    // The tests use the measured duration, not the nominal 1000 ms, because encoded audio need not
    // end exactly at one second.
    segment_ms = validated->duration_ms;
  }
  static void TearDownTestSuite() { stock.reset(); }

  void SetUp() override {
    fs::create_directory(session);
    store = *RecordingSegmentStore::create(kId, session);
    // The event writer gets only the descriptor number, while events_fd keeps ownership. It is
    // declared before events, so it is destroyed after it and the writer never holds a closed
    // descriptor.
    events_fd = core::UniqueFd(::open(folder.file("events.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600));
    events = std::make_unique<RecordingEventWriter>(events_fd.get());
  }

  // The lambda copies the two settings but reaches made, log and segment_file through the fixture,
  // so it must not outlive the test. Each request for a writer leaves its path in made.
  SegmentRecorderFactory recorders(std::int64_t recorded_ms, bool finish_fails = false) {
    return [=, this](const std::string& path) -> protocol::NativeResult<std::shared_ptr<SegmentRecorder>> {
      made.push_back(path);
      return std::make_shared<DroppingRecorder>(path, segment_file, MediaTime::make(recorded_ms, 1000), finish_fails,
                                                log);
    };
  }

  // The usual pause: there is a stream to detach from, and accumulated is the active time of the
  // segments before this one.
  protocol::NativeResult<FinalizedRecordingSegment> finalize_with_stream(const ActiveRecordingSegment& segment,
                                                                    std::int64_t accumulated = 0) {
    return finalize(segment, *store, *events, reader, FinalizeOptions{&stream, accumulated, false, false});
  }

  std::string event_lines() const { return read_file(folder.file("events.jsonl")); }

  TempFolder folder;
  fs::path session = folder.path / kId;
  std::shared_ptr<RecordingSegmentStore> store;
  core::UniqueFd events_fd;
  std::unique_ptr<RecordingEventWriter> events;
  linux_platform::media::AvEncodedSampleReader reader;
  NoStream stream;
  std::shared_ptr<WriterLog> log = std::make_shared<WriterLog>();
  std::vector<std::string> made;
  // Matches the file made for the suite, so validation passes unless a test asks for other tracks.
  const SegmentExpectations screen_and_one_audio{1, 1, 30};
};

// The screen is one video track and the camera adds a second. Microphone and system audio each add
// an audio track, so bare settings expect 1 and 0, and full settings 2 and 2.
TEST(SegmentExpectationsTest, TrackCountsFollowTheSettings) {
  RecordingSettingsDTO bare;
  RecordingSettingsDTO everything;
  everything.camera = everything.microphone = everything.system_audio = true;
  everything.frame_rate = 60;
  EXPECT_EQ(segment_expectations(bare), (SegmentExpectations{1, 0, 30}));
  EXPECT_EQ(segment_expectations(everything), (SegmentExpectations{2, 2, 60}));
}

// The running total in an event includes the segment it announces. If each segment lasted 1000 ms,
// finalize would be given 0, 1000 and 2000, and the events would carry 1000, 2000 and 3000.
TEST_F(SegmentTest, SegmentsAreNumberedAndAnnouncedWithTheRunningActiveDuration) {
  std::int64_t accumulated = 0;
  std::string expected_lines;
  for (std::int64_t index = 0; index < 3; ++index) {
    auto segment = make_segment(*store, screen_and_one_audio, recorders(segment_ms));
    ASSERT_TRUE(segment.has_value());
    ASSERT_EQ(segment->pending.index, index);
    const auto finalized = finalize_with_stream(*segment, accumulated);
    ASSERT_TRUE(finalized.has_value());
    EXPECT_EQ(finalized->duration_ms, segment_ms);
    // Added after finalize, which takes the total without this segment, and before the expected
    // line, which shows the total with it.
    accumulated += segment_ms;
    const std::string path = segment->pending.path.string();
    expected_lines += *encoded_line(event::SegmentFinalized{kId, index, path, segment_ms,
                                                            static_cast<std::int64_t>(fs::file_size(path)), accumulated});
  }
  EXPECT_EQ(event_lines(), expected_lines);
  EXPECT_EQ(store->stored_segments().size(), 3u);
  EXPECT_EQ(log->detaches, 3);
}

// Validation needs duration, tracks and frame rate, and must get them all in one pass, or a pause
// would take longer with each extra read of a long segment.
TEST_F(SegmentTest, APauseReadsTheSegmentFileOnce) {
  auto segment = make_segment(*store, screen_and_one_audio, recorders(segment_ms));
  const CountingReader counting;
  ASSERT_TRUE(finalize(*segment, *store, *events, counting, FinalizeOptions{&stream, 0, false, false}).has_value());
  EXPECT_EQ(counting.counts->opens, 1);
  EXPECT_EQ(counting.counts->reads, 1);
}

// Index 0 is allocated before the writer is asked for and is not given back when that fails, so
// the next segment gets 1. The factory's error reaches the caller unchanged.
TEST_F(SegmentTest, AWriterThatCannotBeMadeLeavesItsNameUsed) {
  const SegmentRecorderFactory refusing = [](const std::string&) -> protocol::NativeResult<std::shared_ptr<SegmentRecorder>> {
    return std::unexpected(protocol::NativeFailure{codec_unavailable()});
  };
  const auto refused = make_segment(*store, screen_and_one_audio, refusing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), protocol::NativeFailure{codec_unavailable()});
  EXPECT_EQ(make_segment(*store, screen_and_one_audio, recorders(segment_ms))->pending.index, 1);
}

// The name is claimed first, so the factory is not called at all and no writer can touch the
// leftover.
TEST_F(SegmentTest, ALeftoverFileStopsTheSegmentBeforeAWriterIsMade) {
  native::testing::write_file((session / "segments" / "segment-0000.mp4").string(), "old");
  EXPECT_FALSE(make_segment(*store, screen_and_one_audio, recorders(segment_ms)).has_value());
  EXPECT_TRUE(made.empty());
}

// With the last option set, a null stream is accepted and the recorder is finished without being
// detached.
TEST_F(SegmentTest, TheStopSequenceFinalizesWithoutAStreamOrASecondDetach) {
  auto segment = make_segment(*store, screen_and_one_audio, recorders(segment_ms));
  ASSERT_TRUE(finalize(*segment, *store, *events, reader, FinalizeOptions{nullptr, 0, false, true}).has_value());
  EXPECT_EQ(log->detaches, 0);
}

// Default options have neither a stream nor that last option set. The call fails before finish, so
// the recorder is left running and no file is written.
TEST_F(SegmentTest, WithoutAStreamToDetachFromNothingIsFinished) {
  auto segment = make_segment(*store, screen_and_one_audio, recorders(segment_ms));
  const auto result = finalize(*segment, *store, *events, reader, FinalizeOptions{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), protocol::NativeFailure{recording_failed()});
  EXPECT_EQ(log->finishes, 0);
}

// An error from finish does not lose the segment by itself. The file is validated all the same,
// and as this one is complete and agrees with the writer's count, it is recorded.
TEST_F(SegmentTest, AFailedFinishIsJudgedByTheFile) {
  auto segment = make_segment(*store, screen_and_one_audio, recorders(segment_ms, true));
  EXPECT_TRUE(finalize_with_stream(*segment).has_value());
  EXPECT_EQ(store->stored_segments().size(), 1u);
}

// The limit is inclusive on both sides. For a file of 1000 ms, counts of 750 and 1250 pass while
// 749 and 1251 fail; a count of 0 fails as well.
TEST_F(SegmentTest, TheFileAndTheWritersCountMustAgreeWithin250Ms) {
  struct Case {
    std::int64_t recorded_ms;
    bool finalized;
  };
  const Case cases[] = {
      {segment_ms + 250, true}, {segment_ms - 250, true}, {segment_ms + 251, false}, {segment_ms - 251, false}, {0, false},
  };
  for (const auto& c : cases) {
    // Shows the offset from the file's duration, such as 251, which tells more than the absolute
    // count.
    SCOPED_TRACE(c.recorded_ms - segment_ms);
    // The cases share one store and one event file, so a refused segment is checked against the
    // state just before it, not against an empty store.
    const std::size_t stored = store->stored_segments().size();
    const std::string lines = event_lines();
    auto segment = make_segment(*store, screen_and_one_audio, recorders(c.recorded_ms));
    const auto result = finalize_with_stream(*segment);
    EXPECT_EQ(result.has_value(), c.finalized);
    if (c.finalized) continue;
    EXPECT_EQ(result.error(), protocol::NativeFailure{recording_failed()});
    EXPECT_EQ(store->stored_segments().size(), stored);
    EXPECT_EQ(event_lines(), lines);
    EXPECT_TRUE(fs::exists(segment->pending.path));  // kept for recovery
  }
}

// The file has one video and one audio track where two of each are expected. The check comes
// before the manifest and the event, so neither is written.
TEST_F(SegmentTest, ASegmentWithoutTheExpectedTracksIsNotRecorded) {
  auto segment = make_segment(*store, SegmentExpectations{2, 2, 30}, recorders(segment_ms));
  const auto result = finalize_with_stream(*segment);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), protocol::NativeFailure{recording_failed()});
  EXPECT_FALSE(fs::exists(store->manifest_path()));
  EXPECT_EQ(event_lines(), "");
}

}  // namespace
}  // namespace velmora::native::recording

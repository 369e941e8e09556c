// Validation of recorded files: the sample-order rule on made-up samples, and
// whole files made with the ffmpeg command line.
#include "recording/media_validator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "linux/media/av_encoded_samples.h"
#include "recording/recording_errors.h"
#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using native::testing::shell_output;
using native::testing::TempFolder;
using native::testing::write_file;

MediaTime ms(std::int64_t value) { return MediaTime::make(value, 1000); }

// A time left out becomes an invalid one, which marks a sample that has none. The size is above
// zero because an entry without data is judged differently.
EncodedSample at(std::optional<std::int64_t> pts_ms, std::optional<std::int64_t> dts_ms = std::nullopt) {
  EncodedSample s;
  s.pts = pts_ms ? ms(*pts_ms) : MediaTime::invalid();
  s.dts = dts_ms ? ms(*dts_ms) : MediaTime::invalid();
  s.size = 10;
  return s;
}

// Presentation and decode times are checked apart, each against its own last known value. With
// decode times 50, none and 20 the bound stays 50 over the gap, so 20 is refused; 10, none and 20
// pass.
TEST(EncodedSampleOrderTest, TimesNeverGoBackAndStartAtMostAQuarterSecondEarly) {
  EncodedSample not_ready = at(0);
  not_ready.data_ready = false;
  EncodedSample empty = at(std::nullopt);
  // An entry with no samples and no bytes needs no time and is passed over. The same entry holding
  // 4 bytes is refused.
  empty.sample_count = 0;
  empty.size = 0;
  EncodedSample empty_with_data = empty;
  empty_with_data.size = 4;

  struct Case {
    const char* name;
    std::vector<EncodedSample> samples;
    bool accepted;
  };
  const Case cases[] = {
      {"first presentation at -0.25 s", {at(-250)}, true},
      {"first presentation at -0.251 s", {at(-251)}, false},
      {"first decode time at -0.25 s", {at(0, -250)}, true},
      {"first decode time at -0.251 s", {at(0, -251)}, false},
      {"equal presentation times", {at(0), at(33), at(33)}, true},
      {"presentation goes back", {at(0), at(66), at(33)}, false},
      {"decode time goes back", {at(0, 0), at(33, 40), at(66, 30)}, false},
      {"missing decode times are passed over", {at(0, 10), at(33), at(66, 20)}, true},
      {"missing decode time keeps the previous bound", {at(0, 50), at(33), at(66, 20)}, false},
      {"each bound is the track's own first", {at(0, -250), at(0, -200)}, true},
      {"no presentation time", {at(0), at(std::nullopt)}, false},
      {"data not ready", {not_ready}, false},
      {"an empty entry is skipped", {at(10), empty, at(20)}, true},
      {"an empty entry with data", {at(10), empty_with_data}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncodedSampleOrder order;
    bool accepted = true;
    for (const auto& s : c.samples) accepted = accepted && order.accept(s);
    EXPECT_EQ(accepted, c.accepted);
  }
}

TEST(EncodedSampleOrderTest, TimingRunsFromTheFirstPresentationToTheLatestEnd) {
  EncodedSampleOrder order;
  EXPECT_FALSE(order.complete());
  EncodedSample first = at(100), second = at(100), third = at(140);
  // This one ends at 100 + 80 = 180 and the last sample at 140 + 20 = 160. The track's end is the
  // latest end, not the last sample's.
  first.duration = ms(80);  // ends after the later samples
  third.duration = ms(20);
  for (const auto& s : {first, second, third}) ASSERT_TRUE(order.accept(s));
  EXPECT_TRUE(order.complete());
  EXPECT_EQ(order.timing().start, ms(100));
  EXPECT_EQ(order.timing().end, ms(180));
}

// Plays back a fixed list of samples without looking at the wanted streams, so the code under test
// has to pick out the samples that count. A visitor that stops early gets true; a read error shows
// only after the whole list.
class FakeSampleFile final : public EncodedSampleFile {
 public:
  std::vector<MediaStreamInfo> stream_list;
  std::vector<EncodedSample> samples;
  bool read_error = false;
  int reads = 0;

  const std::vector<MediaStreamInfo>& streams() const override { return stream_list; }
  bool read(const std::vector<std::size_t>&, const std::function<bool(const EncodedSample&)>& visit) override {
    ++reads;
    for (const auto& s : samples)
      if (!visit(s)) return true;
    return !read_error;
  }
};

// A track passes only if it has samples, they are in order and the read came to its end without an
// error. The limit on reads asks that all tracks be checked in one pass.
TEST(SampleTimingsTest, EveryTrackNeedsSamplesAndAWholeRead) {
  const auto sample_of = [](std::size_t stream, std::int64_t pts) {
    EncodedSample s = at(pts);
    s.stream = stream;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<std::size_t> tracks;
    bool read_error;
    bool monotonic;
  };
  const Case cases[] = {
      {"no tracks", {}, false, true},
      {"both tracks", {0, 1}, false, true},
      {"a track without samples", {0, 2}, false, false},
      {"a read error", {0}, true, false},
      {"a track the file lacks", {0, 3}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSampleFile file;
    // With three streams, number 2 exists but has no samples and number 3 does not exist; both
    // must fail.
    file.stream_list.resize(3);
    // Interleaved, each track in order on its own though not against the other.
    file.samples = {sample_of(0, 0), sample_of(1, 500), sample_of(0, 33), sample_of(1, 520)};
    file.read_error = c.read_error;
    EXPECT_EQ(samples_are_monotonic(file, c.tracks), c.monotonic);
    EXPECT_LE(file.reads, 1);
  }
}

TEST(NonemptyRegularFileSizeTest, OnlyANonEmptyRegularFileHasASize) {
  TempFolder folder;
  write_file(folder.file("one"), "x");
  write_file(folder.file("empty"), "");
  // The link leads to a file that has a size, so its refusal below shows that links are not
  // followed.
  fs::create_symlink(folder.file("one"), folder.file("link"));
  EXPECT_EQ(nonempty_regular_file_size(folder.file("one")), 1);
  for (const char* name : {"empty", "link", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nonempty_regular_file_size(folder.file(name)), std::nullopt);
  }
  EXPECT_EQ(nonempty_regular_file_size(folder.path.string()), std::nullopt);
}

// Half a millisecond, 5 / 10000 s, goes up to 1, and 0.4 ms goes down to 0. Negative and invalid
// times give 0 rather than a negative length.
TEST(PositiveMillisecondsTest, RoundsHalfAwayFromZeroAndIsZeroOtherwise) {
  EXPECT_EQ(positive_milliseconds(MediaTime::make(4, 10000)), 0);
  EXPECT_EQ(positive_milliseconds(MediaTime::make(5, 10000)), 1);
  EXPECT_EQ(positive_milliseconds(MediaTime::make(2, 1)), 2000);
  EXPECT_EQ(positive_milliseconds(MediaTime::make(-5, 1)), 0);
  EXPECT_EQ(positive_milliseconds(MediaTime::invalid()), 0);
}

// Files in the recorder's layout: screen video, then the camera, then AAC.
class MediaValidatorFilesTest : public ::testing::Test {
 protected:
  // Made once for the whole suite, since each media file costs an ffmpeg run. The tests share the
  // folder, so a file added by one stays there for the others.
  static inline std::unique_ptr<TempFolder> stock;

  static std::string file(const std::string& name) { return stock->file(name); }

  // Needs an ffmpeg with libx264 on the path. The movflags give a fragmented MP4, whose header
  // comes first and whose fragments start at key frames.
  static void make(const std::string& inputs, const std::string& maps, const std::string& video, const std::string& name) {
    const std::string command = "ffmpeg -nostdin -v error -y " + inputs + " " + maps +
                                " -c:v libx264 -preset veryfast -pix_fmt yuv420p " + video +
                                " -c:a aac -ar 48000 -ac 2 -movflags +frag_keyframe+empty_moov+default_base_moof '" +
                                file(name) + "'";
    // A failed assertion leaves only this helper, so the calls after it still run, but the failure
    // is recorded.
    ASSERT_TRUE(shell_output(command)) << command;
  }

  static void SetUpTestSuite() {
    stock = std::make_unique<TempFolder>();
    const std::string screen = "-f lavfi -i testsrc=s=640x360:r=30:d=2";
    const std::string tone = "-f lavfi -i sine=f=440:d=2";
    make(screen + " " + tone, "-map 0:v -map 1:a", "-bf 0", "good.mp4");
    // Up to two B-frames in a row make the decode order differ from the presentation order; the
    // other video files use -bf 0 to keep the two alike.
    make(screen + " " + tone, "-map 0:v -map 1:a", "-bf 2", "reordered.mp4");
    make(screen + " -itsoffset 0.3 " + tone, "-map 0:v -map 1:a", "-bf 0", "delayed.mp4");
    // The second video stream takes the camera's place and ends at 1.85 s, 150 ms before the
    // screen's 2 s.
    make(screen + " -f lavfi -i testsrc=s=320x180:r=30:d=1.85", "-map 0:v -map 1:v", "-bf 0", "short-camera.mp4");
    for (const auto& [rate, name] : {std::pair{"48000", "tone-48k.m4a"}, std::pair{"44100", "tone-44k.m4a"}}) {
      const std::string command = "ffmpeg -nostdin -v error -y " + tone + " -c:a aac -ar " + rate + " -ac 2 '" +
                                  file(name) + "'";
      ASSERT_TRUE(shell_output(command)) << command;
    }
    write_file(file("empty.mp4"), "");
  }
  static void TearDownTestSuite() { stock.reset(); }

  linux_platform::media::AvEncodedSampleReader reader;
};

TEST_F(MediaValidatorFilesTest, ARecordedSegmentGivesItsLengthAndSize) {
  const auto result = validate_recording(reader, file("good.mp4"), MediaTime::invalid(), 1, 1, 30);
  ASSERT_TRUE(result.has_value());
  // AAC comes in frames of 1024 samples, 1024 / 48000 s = 21.3 ms each, so the sound need not end
  // exactly at 2000; 30 ms leaves room for one such frame.
  EXPECT_NEAR(static_cast<double>(result->duration_ms), 2000, 30);
  EXPECT_EQ(result->size_bytes, static_cast<std::int64_t>(fs::file_size(file("good.mp4"))));
}

// These paths exist, and what is wrong is their content or kind, so the failure is the recording
// error and not the platform's. good.mp4 passes above with one audio track and fails here with two
// or none.
TEST_F(MediaValidatorFilesTest, AFileThatBreaksACheckFailsWithTheRecordingError) {
  struct Case {
    const char* name;
    std::string path;
    std::int64_t video, audio, frame_rate;
  };
  const Case cases[] = {
      {"decode order differs from presentation order", file("reordered.mp4"), 1, 1, 30},
      {"audio starts 0.3 s after the screen", file("delayed.mp4"), 1, 1, 30},
      {"one audio track too few", file("good.mp4"), 1, 2, 30},
      {"one audio track too many", file("good.mp4"), 1, 0, 30},
      {"no video track was expected", file("delayed.mp4"), 0, 1, 30},
      {"camera 150 ms short at 30 fps", file("short-camera.mp4"), 2, 0, 30},
      {"audio-only file", file("tone-48k.m4a"), 0, 1, 30},
      {"empty file", file("empty.mp4"), 1, 1, 30},
      {"folder", stock->path.string(), 1, 1, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validate_recording(reader, c.path, MediaTime::make(2, 1), c.video, c.audio, c.frame_rate);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), protocol::NativeFailure{recording_failed()});
  }
}

// At 10 frames a second a frame lasts 100 ms, against 33.3 ms at 30, and the camera's missing 150
// ms, refused above, is then accepted.
TEST_F(MediaValidatorFilesTest, TheCameraToleranceGrowsAsTheFrameRateFalls) {
  EXPECT_TRUE(validate_recording(reader, file("short-camera.mp4"), MediaTime::invalid(), 2, 0, 10).has_value());
}

TEST_F(MediaValidatorFilesTest, AFileThatCannotBeReadFailsWithThePlatformError) {
  write_file(file("text.mp4"), "not a container");
  for (const char* name : {"missing.mp4", "text.mp4"}) {
    SCOPED_TRACE(name);
    const auto result = validate_recording(reader, file(name), MediaTime::make(2, 1), 1, 1, 30);
    ASSERT_FALSE(result.has_value());
    // Only the kind of error is checked, not its details. validate_audio differs here: it gives
    // the recording error for a missing file.
    EXPECT_TRUE(std::holds_alternative<protocol::UnexpectedError>(result.error()));
  }
}

TEST_F(MediaValidatorFilesTest, AnAudioTrackFileMustBeCanonicalAndLastAsLongAsExpected) {
  // Where the 48 kHz tone ends, as its container states it.
  const auto end = shell_output("ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time "
                                "-of csv=p=0 '" + file("tone-48k.m4a") + "' | awk -F, '{e=$1+$2} END {printf \"%d\", e*1000+0.5}'");
  ASSERT_TRUE(end.has_value());
  // The end is the last packet's start plus its duration. Adding 0.5 before %d cuts off the
  // fraction rounds to the nearest millisecond, so 2.0053 s would give 2005.
  const std::int64_t length_ms = std::stoll(*end);
  struct Case {
    const char* name;
    std::string path;
    std::int64_t expected_ms;
    bool valid;
  };
  // The length may be off by 250 ms either way, the limit included. The 44,100 Hz tone also lasts
  // about 2 s, well within that limit, so it is the rate that fails it.
  const Case cases[] = {
      {"as long as expected", file("tone-48k.m4a"), length_ms, true},
      {"250 ms shorter", file("tone-48k.m4a"), length_ms + 250, true},
      {"251 ms shorter", file("tone-48k.m4a"), length_ms + 251, false},
      {"251 ms longer", file("tone-48k.m4a"), length_ms - 251, false},
      {"44,100 Hz", file("tone-44k.m4a"), length_ms, false},
      {"a video file", file("good.mp4"), 2000, false},
      {"missing", file("missing.m4a"), 2000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validate_audio(reader, c.path, c.expected_ms);
    EXPECT_EQ(result.has_value(), c.valid);
    if (!result) {
      EXPECT_EQ(result.error(), protocol::NativeFailure{recording_failed()});
    }
  }
}

}  // namespace
}  // namespace velmora::native::recording

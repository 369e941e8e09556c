// The merges on segments made with the ffmpeg command line: screen video, then
// two AAC tracks, as the recorder lays them out.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "linux/media/av_merge_media.h"
#include "recording/recording_merger.h"
#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

using native::testing::read_file;
using native::testing::shell_output;

class RecordingMergerTest : public ::testing::Test {
 protected:
  static inline std::unique_ptr<native::testing::TempFolder> stock;
  static inline std::string segment, quiet;

  static void SetUpTestSuite() {
    stock = std::make_unique<native::testing::TempFolder>();
    segment = stock->file("segment-1.mp4");
    quiet = stock->file("segment-2.mp4");
    const std::string common =
        " -map 0:v -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p -t 2 -movflags "
        "+frag_keyframe+empty_moov+default_base_moof ";
    ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=640x360:r=30 -f lavfi -i sine=f=440 "
                             "-f lavfi -i sine=f=880 -map 1:a -map 2:a -c:a aac -ar 48000 -ac 2" +
                             common + "'" + segment + "'"));
    ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=640x360:r=30" + common + "'" + quiet +
                             "'"));
  }
  static void TearDownTestSuite() { stock.reset(); }

  native::testing::TempFolder folder;
  std::string out = folder.file("out.mp4");
  RecordingMerger merger{std::make_shared<const linux_platform::media::AvMergeMedia>()};

};

TEST_F(RecordingMergerTest, OneSegmentWithExactlyTheWantedTracksIsCloned) {
  ASSERT_TRUE(merger.merge_share_video({segment}, {0, 1}, out).has_value());
  EXPECT_EQ(read_file(out), read_file(segment));
}

TEST_F(RecordingMergerTest, ShareVideoTakesTheListedAudioTracksInOrder) {
  ASSERT_TRUE(merger.merge_share_video({segment}, {1, 0}, out).has_value());
  const std::string straight = folder.file("straight.mp4");
  ASSERT_TRUE(merger.merge_share_video({segment, segment}, {0}, straight).has_value());
  EXPECT_EQ(shell_output("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + straight + "'"),
            "video\naudio\n");
  // The swapped file's first audio track is the segment's second.
  const auto hashes = [](const std::string& path, const char* map) {
    return shell_output("ffmpeg -nostdin -v error -i '" + path + "' -map " + map + " -c copy -f hash -hash md5 -")
        .value_or("?");
  };
  ASSERT_NE(hashes(segment, "0:a:0"), hashes(segment, "0:a:1"));
  EXPECT_EQ(hashes(out, "0:a:0"), hashes(segment, "0:a:1"));
  EXPECT_EQ(hashes(out, "0:a:1"), hashes(segment, "0:a:0"));
}

TEST_F(RecordingMergerTest, RefusesBadArgumentsAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    std::vector<std::int64_t> audio;
    RecordingMergeError error;
  } cases[] = {
      {"no segment", {}, {}, RecordingMergeError::invalidSegment},
      {"three tracks", {segment}, {0, 1, 2}, RecordingMergeError::invalidSegment},
      {"twice", {segment}, {0, 0}, RecordingMergeError::invalidSegment},
      {"negative", {segment}, {-1}, RecordingMergeError::invalidSegment},
      {"missing position", {segment, quiet}, {0}, RecordingMergeError::compositionFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merger.merge_share_video(c.segments, c.audio, out).error(), c.error);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 0);
  }
  EXPECT_EQ(merger.merge_audio({quiet}, out, 0).error(), RecordingMergeError::compositionFailed);
  EXPECT_EQ(merger.merge_video_track({segment}, out, 1).error(), RecordingMergeError::missingVideo);
  EXPECT_EQ(merger.merge_audio({segment}, out, -1).error(), RecordingMergeError::noSegments);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 0);
}

TEST_F(RecordingMergerTest, AnExistingOutputIsLeftAlone) {
  native::testing::write_file(out, "mine");
  EXPECT_EQ(merger.merge_share_video({segment}, {0, 1}, out).error(), RecordingMergeError::invalidSegment);
  EXPECT_EQ(merger.merge_share_video_from_tracks(segment, {}, out).error(), RecordingMergeError::exportFailed);
  EXPECT_EQ(merger.merge_video_track({segment}, out, 0).error(), RecordingMergeError::exportFailed);
  EXPECT_EQ(merger.merge_audio({segment}, out, 0).error(), RecordingMergeError::exportFailed);
  EXPECT_EQ(read_file(out), "mine");
}

TEST_F(RecordingMergerTest, AudioTrackFilesHoldOneTrackEach) {
  const std::string mic = folder.file("microphone.m4a");
  ASSERT_TRUE(merger.merge_audio({segment, segment}, mic, 1).has_value());
  EXPECT_EQ(shell_output("ffprobe -v error -show_entries stream=codec_type,sample_rate,channels -of csv=p=0 '" + mic +
                         "'"),
            "audio,48000,2\n");
  // A track file holding two audio tracks is no audio input of the share video.
  const std::string screen = folder.file("screen.mp4");
  ASSERT_TRUE(merger.merge_video_track({segment}, screen, 0).has_value());
  EXPECT_EQ(merger.merge_share_video_from_tracks(screen, {segment}, out).error(),
            RecordingMergeError::compositionFailed);
  EXPECT_EQ(merger.merge_share_video_from_tracks(segment, {mic}, out).error(), RecordingMergeError::invalidSegment);
}

}  // namespace
}  // namespace velmora::native::recording

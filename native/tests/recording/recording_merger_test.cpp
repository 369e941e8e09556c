// The merges on segments made with the ffmpeg command line: screen video, then
// two AAC tracks, as the recorder lays them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/json.h"
#include "linux/media/av_merge_media.h"
#include "recording/recording_merger.h"
#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

using native::testing::read_file;
using native::testing::shell_output;

// A one-second segment in the recorder's layout: screen video, then two AAC
// tracks. `video` and `audio` change the encoder settings.
bool make_segment(const std::string& path, const std::string& size = "640x360",
                  const std::string& video = "-c:v libx264 -preset ultrafast", const std::string& audio = "") {
  return shell_output("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + size +
                      ":r=30 -f lavfi -i sine=f=440 -f lavfi -i sine=f=880 -t 1 -map 0:v -map 1:a -map 2:a " + video +
                      " -bf 0 -pix_fmt yuv420p -c:a aac -ar 48000 -ac 2 " + audio +
                      // Frames on a regular grid from zero, as the recorder writes them.
                      " -avoid_negative_ts make_non_negative" +
                      " -movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 500000 '" + path + "'")
      .has_value();
}

// What a player sees of a file: one line per stream (codec, kind, sample
// entry, then picture size and turn, or rate and channels), and its length.
struct Layout {
  std::string streams;
  double seconds = 0;
};

Layout layout(const std::string& path) {
  const auto text = shell_output(
      "ffprobe -v error -of json -show_entries format=duration:stream=codec_name,codec_type,codec_tag_string,width,"
      "height,sample_rate,channels:stream_side_data=rotation '" + path + "'");
  auto json = core::json::parse_strict(text.value_or(""));
  if (!json) return {"unreadable", 0};
  Layout out;
  for (const auto& s : (*json)["streams"]) {
    out.streams += s["codec_name"].get<std::string>() + "," + s["codec_type"].get<std::string>() + "," +
                   s["codec_tag_string"].get<std::string>();
    if (s.contains("width"))
      out.streams += "," + std::to_string(s["width"].get<int>()) + "x" + std::to_string(s["height"].get<int>());
    if (s.contains("sample_rate"))
      out.streams += "," + s["sample_rate"].get<std::string>() + "," + std::to_string(s["channels"].get<int>());
    if (s.contains("side_data_list"))
      out.streams += ",turned " + std::to_string(s["side_data_list"][0]["rotation"].get<int>());
    out.streams += "\n";
  }
  out.seconds = std::stod((*json)["format"]["duration"].get<std::string>());
  return out;
}

std::string decode_errors(const std::string& path) {
  return shell_output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1").value_or("did not run");
}

// The sizes of a track's first packets: the same in a copy, others once encoded again.
std::string first_packets(const std::string& path, const std::string& stream) {
  return shell_output("ffprobe -v error -select_streams " + stream +
                      " -show_entries packet=size -of csv=p=0 -read_intervals %+#5 '" + path + "'")
      .value_or("?");
}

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

// A file that holds the same bytes as another shares its blocks (a clone, or
// on ext4 the same inode) instead of taking that space again; what a join
// rewrites is a file of its own.
TEST_F(RecordingMergerTest, FilesWithTheSameBytesShareTheirBlocks) {
  struct Case {
    const char* name;
    const std::string& source;
    std::vector<std::int64_t> audio;
    bool screen_shared;
  } cases[] = {
      {"screen only", quiet, {}, true},
      {"screen and two sound tracks", segment, {0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::TempFolder session;
    const std::string recorded = session.file("segment-0000.mp4");
    native::testing::write_file(recorded, read_file(c.source));
    const std::string screen = session.file("screen.mp4");
    const std::string share = session.file("recording.mp4");
    ASSERT_TRUE(merger.merge_video_track({recorded}, screen, 0).has_value());
    ASSERT_TRUE(merger.merge_share_video({recorded}, c.audio, share).has_value());
    EXPECT_EQ(read_file(share), read_file(recorded));
    EXPECT_TRUE(native::testing::share_blocks(share, recorded));
    EXPECT_EQ(native::testing::share_blocks(screen, recorded), c.screen_shared);
    EXPECT_EQ(read_file(screen) == read_file(recorded), c.screen_shared);
    // The track file form of the recovery shares the screen file's blocks in turn.
    if (c.screen_shared) {
      const std::string rebuilt = session.file("rebuilt.mp4");
      ASSERT_TRUE(merger.merge_share_video_from_tracks(screen, {}, rebuilt).has_value());
      EXPECT_TRUE(native::testing::share_blocks(rebuilt, recorded));
    }
    // Only the finished names are left: no temporary beside them.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(session.path)) names.push_back(e.path().filename());
    std::ranges::sort(names);
    const std::vector<std::string> expected =
        c.screen_shared ? std::vector<std::string>{"rebuilt.mp4", "recording.mp4", "screen.mp4", "segment-0000.mp4"}
                        : std::vector<std::string>{"recording.mp4", "screen.mp4", "segment-0000.mp4"};
    EXPECT_EQ(names, expected);
  }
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

// A track is copied only when its codec parameters and extradata are the same
// in every segment; otherwise that track alone is encoded again, in the first
// segment's codec, sample entry and display matrix, and audio in the canonical
// AAC form. Every join must still decode without an error and last as long as
// the two segments together.
TEST(RecordingMergerReencode, TracksWhoseSegmentsDifferAreEncodedAgain) {
  native::testing::TempFolder stock;
  const std::string x264 = "-c:v libx264 -preset ultrafast";
  const std::string x265 = "-c:v libx265 -tag:v hvc1 -preset ultrafast -x265-params log-level=none";
  const char* avc = "h264,video,avc1,640x360";
  const std::string plain = stock.file("plain.mp4");
  const std::string turned = stock.file("turned.mp4");
  const std::string hevc = stock.file("hevc.mp4");
  ASSERT_TRUE(make_segment(plain));
  ASSERT_TRUE(make_segment(hevc, "640x360", x265));
  // The muxer writes the turn as a display matrix only when it copies the stream.
  ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -i '" + plain + "' -map 0 -c copy -metadata:s:v:0 rotate=90 " +
                           "-movflags +frag_keyframe+empty_moov+default_base_moof '" + turned + "'"));
  struct Case {
    const char* name;
    const std::string& first;
    std::string size, video, audio;  // how the second segment differs
    const char* screen;              // the screen stream as a player sees it
    bool video_copied, audio_copied;
  } cases[] = {
      {"another picture size", plain, "320x180", x264, "", avc, false, true},
      {"another profile", plain, "640x360", "-c:v libx264 -preset veryfast", "", avc, false, true},
      {"the same form but other extradata", plain, "640x360", x264 + " -x264-params ref=2", "", avc, false, true},
      {"another sample rate", plain, "640x360", x264, "-ar 44100", avc, true, false},
      {"mono", plain, "640x360", x264, "-ac 1", avc, true, false},
      {"hevc of another size", hevc, "320x180", x265, "", "hevc,video,hvc1,640x360", false, true},
      {"a turned first segment", turned, "320x180", x264, "", "h264,video,avc1,640x360,turned 90", false, true},
  };
  // What the joins are held against of a first segment, probed once for all its cases.
  struct Reference {
    double seconds = 0;
    std::string video, system, microphone;
  };
  std::map<std::string, Reference> references;
  const auto reference = [&](const std::string& path) -> const Reference& {
    auto [it, added] = references.try_emplace(path);
    if (added)
      it->second = {layout(path).seconds, first_packets(path, "v"), first_packets(path, "a:0"),
                    first_packets(path, "a:1")};
    return it->second;
  };
  RecordingMerger merger{std::make_shared<const linux_platform::media::AvMergeMedia>()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::TempFolder scratch;
    const std::string& a = c.first;
    const std::string b = scratch.file("segment-2.mp4");
    ASSERT_TRUE(make_segment(b, c.size, c.video, c.audio));
    const Reference& first = reference(a);
    const double length = first.seconds + layout(b).seconds;

    const std::string screen = scratch.file("screen.mp4");
    const std::string system = scratch.file("system-audio.m4a");
    const std::string share = scratch.file("recording.mp4");
    ASSERT_TRUE(merger.merge_video_track({a, b}, screen, 0).has_value());
    ASSERT_TRUE(merger.merge_audio({a, b}, system, 0).has_value());
    ASSERT_TRUE(merger.merge_share_video({a, b}, {0, 1}, share).has_value());

    const std::string audio = "aac,audio,mp4a,48000,2\n";  // copied or encoded again
    const std::string video = std::string(c.screen) + "\n";
    for (const auto& [path, streams] : {std::pair{screen, video}, {system, audio}, {share, video + audio + audio}}) {
      SCOPED_TRACE(path);
      const Layout got = layout(path);
      EXPECT_EQ(got.streams, streams);
      EXPECT_NEAR(got.seconds, length, 0.05);
      EXPECT_EQ(decode_errors(path), "");
    }
    EXPECT_EQ(first_packets(screen, "v") == first.video, c.video_copied);
    EXPECT_EQ(first_packets(system, "a") == first.system, c.audio_copied);
    // The share video decides track by track.
    EXPECT_EQ(first_packets(share, "v") == first.video, c.video_copied);
    EXPECT_EQ(first_packets(share, "a:1") == first.microphone, c.audio_copied);
  }
}

}  // namespace
}  // namespace velmora::native::recording

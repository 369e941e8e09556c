// The MP4 box reader of the narration cache hit against FFmpeg's own probe:
// whatever the reader states must be what the probe states, and on files it
// cannot vouch for it must say nothing.
#include "media/mp4_movie_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "linux/media/av_media_probe.h"
#include "support/media_samples.h"

namespace velmora::native::media {
namespace {

namespace fs = std::filesystem;
using native::testing::shell_output;
using native::testing::TempFolder;

// Has ffmpeg write small movies into a temporary folder, reads each with the box reader and
// compares the answer with the summary made from the FFmpeg-based probe of the same file. The
// tests differ in how much they ask: plain files must be read and agree, damaged or fragmented
// ones must give nothing, and unusual ones may give nothing but must agree if they give something.
class Mp4MovieSummary : public ::testing::Test {
 protected:
  // ffmpeg with a 1 s test picture of 320x180 and two tones, then `rest`.
  std::string make(const std::string& name, const std::string& rest) const {
    const std::string path = folder_.file(name);
    // The order of the inputs sets the numbers used by -map in rest: 0 is the picture, 1 the 440
    // Hz tone and 2 the 660 Hz one. The last runs 1.2 s against 1 s for the others, so track
    // lengths differ within one movie.
    const bool made =
        shell_output("ffmpeg -v error -y -f lavfi -i testsrc=size=320x180:rate=30:duration=1"
                     " -f lavfi -i sine=frequency=440:duration=1:sample_rate=48000"
                     " -f lavfi -i sine=frequency=660:duration=1.2:sample_rate=48000 " +
                     rest + " " + path + " 2>&1")
            .has_value();
    EXPECT_TRUE(made) << name;
    return path;
  }

  TempFolder folder_;
};

// The ultrafast preset of x264 writes no B-frames, which is why the B-frame case below spells out
// its own options with medium.
constexpr const char* kTwoTracks =
    "-map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac";

TEST_F(Mp4MovieSummary, StatesWhatTheMediaLibraryStatesOfPlainFiles) {
  const linux_platform::media::AvMediaProbe probe;
  // ffmpeg normally writes the movie box after the media data, and +faststart moves it to the
  // front, so both layouts are read. With B-frames the order of decoding differs from the order of
  // display, which makes the timestamps harder to sum up.
  const struct {
    const char* name;
    std::string rest;
  } cases[] = {
      {"two-tracks.mp4", kTwoTracks},
      {"moov-first.mp4", std::string(kTwoTracks) + " -movflags +faststart"},
      {"one-track.mp4", "-map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
      {"no-audio.mp4", "-map 0:v -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
      {"hevc.mp4", "-map 0:v -map 1:a -c:v libx265 -preset ultrafast -x265-params log-level=none -tag:v hvc1 -c:a aac"},
      {"b-frames.mp4", "-map 0:v -map 2:a -c:v libx264 -preset medium -pix_fmt yuv420p -c:a aac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = make(c.name, c.rest);
    const auto read = blocking::read_mp4_movie_summary(path);
    ASSERT_TRUE(read);
    const auto probed = probe.probe(path);
    ASSERT_TRUE(probed);
    EXPECT_EQ(*read, summary_of(*probed));
    // A fixed value from the test picture, so the reader and the probe cannot pass by agreeing on
    // a wrong one.
    EXPECT_EQ(read->video_width, 320);
  }
}

TEST_F(Mp4MovieSummary, SaysNothingOfBrokenOrFragmentedFiles) {
  const std::string whole = make("whole.mp4", kTwoTracks);
  const auto size = fs::file_size(whole);
  // Shortens a copy and leaves the whole file as it was for the next case.
  const auto copy_cut = [&](const char* name, std::uintmax_t keep) {
    const std::string path = folder_.file(name);
    fs::copy_file(whole, path);
    fs::resize_file(path, keep);
    return path;
  };
  // The whole file is made without +faststart, so its movie box comes last: dropping 100 bytes
  // cuts into that box, and keeping only 4000 loses it altogether. In the fragmented file the
  // movie box holds no samples, since those are described in the fragments.
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"cut inside the movie box", copy_cut("cut-end.mp4", size - 100)},
      {"cut inside the media data", copy_cut("cut-data.mp4", 4000)},
      {"empty", copy_cut("empty.mp4", 0)},
      {"fragmented", make("fragmented.mp4", std::string(kTwoTracks) + " -movflags +frag_keyframe+empty_moov")},
      {"not there", folder_.file("missing.mp4")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(blocking::read_mp4_movie_summary(c.path));
  }
}

// Files the application does not make: the reader may decline them, but what
// it does state must hold.
TEST_F(Mp4MovieSummary, NeverContradictsTheMediaLibrary) {
  const linux_platform::media::AvMediaProbe probe;
  // Must be written before make runs, because ffmpeg opens it as a further input. It follows the
  // three inputs of make and is therefore number 3 in -map.
  native::testing::write_file(folder_.file("words.srt"), "1\n00:00:00,000 --> 00:00:00,500\nwords\n");
  const struct {
    const char* name;
    std::string rest;
  } cases[] = {
      {"subtitles.mp4", "-i " + folder_.file("words.srt") + " " + kTwoTracks + " -map 3 -c:s mov_text"},
      {"movie.mov", kTwoTracks},
      {"opus.mp4", "-map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libopus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = make(c.name, c.rest);
    const auto read = blocking::read_mp4_movie_summary(path);
    const auto probed = probe.probe(path);
    ASSERT_TRUE(probed);
    // An empty answer passes here, while the probe itself has to succeed on each file.
    if (read) {
      EXPECT_EQ(*read, summary_of(*probed));
    }
  }
}

}  // namespace
}  // namespace velmora::native::media

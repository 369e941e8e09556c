// The progressive layout of fragmented MP4 files, on files made here by ffmpeg
// the way the recorder lays them out, read back with ffmpeg and ffprobe.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/mp4_relayout.h"

namespace velmora::shell::mp4_relayout {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> command_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

ReadAt reader_of(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (offset > bytes.size() || into.size() > bytes.size() - offset) return false;
    std::copy_n(bytes.data() + offset, into.size(), into.data());
    return true;
  };
}

// The served bytes, read in odd steps so that reads cross the pieces anywhere.
std::string served(const Layout& layout, const std::string& file) {
  std::string out(layout.size, '\0');
  for (std::uint64_t at = 0; at < layout.size;) {
    const std::size_t step = std::min<std::uint64_t>(4093, layout.size - at);
    const auto n = layout.read(reader_of(file), at, std::span(reinterpret_cast<std::uint8_t*>(out.data() + at), step));
    if (!n || *n == 0) return {};
    at += *n;
  }
  return out;
}

// Each packet of each stream as ffmpeg demuxes it: stream, decode and
// presentation times, size and checksum. (Not its duration: for a fragment's
// samples ffmpeg reports the stated one, for a movie's the time to the next.)
std::string packets_of(const fs::path& path) {
  return command_output("ffmpeg -nostdin -v error -i '" + path.string() +
                        "' -map 0 -c copy -f framemd5 - | grep -v '^#' | awk -F, '{print $1,$2,$3,$5,$6}'")
      .value_or("unreadable");
}

// How far behind the furthest time already read a front-to-back reader finds
// a sample (ffprobe's packets in file order): the longest a player reading the
// file as it arrives must hold one track while waiting for another.
double longest_wait_seconds(const fs::path& path) {
  const auto csv = command_output("ffprobe -v error -show_entries packet=stream_index,dts_time,pos -of csv=p=0 '" +
                                  path.string() + "'");
  if (!csv) return -1;
  std::vector<std::pair<long long, double>> by_position;
  std::istringstream lines(*csv);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string stream, dts, pos;
    std::getline(fields, stream, ',');
    std::getline(fields, dts, ',');
    std::getline(fields, pos, ',');
    if (dts == "N/A" || pos == "N/A") continue;
    by_position.push_back({std::stoll(pos), std::stod(dts)});
  }
  std::sort(by_position.begin(), by_position.end());
  double furthest = 0, wait = 0;
  for (const auto& [pos, dts] : by_position) {
    furthest = std::max(furthest, dts);
    wait = std::max(wait, furthest - dts);
  }
  return wait;
}

// The top-level box types of `b`, space-separated (32-bit sizes only, as served here).
std::string top_boxes(const std::string& b) {
  std::string types;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    std::size_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<std::uint8_t>(b[at + i]);
    if (size < 8 || at + size > b.size()) return types + "(cut)";
    types += (types.empty() ? "" : " ") + b.substr(at + 4, 4);
    at += size;
  }
  return types;
}

// The first line where two packet lists differ, or "" when they are the same.
std::string first_difference(const std::string& got, const std::string& want) {
  std::istringstream x(got), y(want);
  std::string l, r;
  while (true) {
    const bool more_got = static_cast<bool>(std::getline(x, l));
    const bool more_want = static_cast<bool>(std::getline(y, r));
    if (!more_got && !more_want) return "";
    if (!more_got) l = "(end)";
    if (!more_want) r = "(end)";
    if (l != r) return "got  " + l + "\nwant " + r;
  }
}

class Mp4Relayout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-relayout-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // 12 s of picture and `tones` sound tracks, written with `layout` (ffmpeg
  // output options); `sound_input` goes before each tone's input.
  fs::path make(const std::string& name, int tones, const std::string& layout, const std::string& sound_input = "") {
    std::string inputs = "-f lavfi -i testsrc2=size=320x180:rate=30", maps = " -map 0:v";
    for (int i = 0; i < tones; ++i) {
      inputs += " " + sound_input + " -f lavfi -i sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=48000";
      maps += " -map " + std::to_string(i + 1) + ":a";
    }
    const fs::path path = root_ / name;
    EXPECT_TRUE(command_output("ffmpeg -nostdin -v error -y " + inputs + " -t 12" + maps +
                               " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -force_key_frames 'expr:gte(t,n_forced)'"
                               " -c:a aac -ac 2 " + layout + " '" + path.string() + "'"))
        << name;
    return path;
  }

  fs::path root_;
};

const std::string kRecorderLayout = "-frag_duration 10000000 -movflags +empty_moov+default_base_moof";

// What the recorder writes, and what a recorder whose sound starts late or
// pauses writes: served as one movie of the same packets at the same times.
TEST_F(Mp4Relayout, ARecordingIsServedAsOneMovieOfTheSamePackets) {
  struct Case {
    const char* name;
    int tones;
    std::string sound_input;  // ffmpeg input options of each tone
  };
  const Case cases[] = {
      {"picture and two sounds", 2, ""},
      {"picture alone", 0, ""},
      {"a sound that starts half a second late", 1, "-itsoffset 0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path recording = make("recording.mp4", c.tones, kRecorderLayout, c.sound_input);
    const std::string bytes = file_bytes(recording);
    const auto layout = plan(reader_of(bytes), bytes.size());
    ASSERT_TRUE(layout.has_value());
    const std::string out = served(*layout, bytes);
    const fs::path copy = root_ / "served.mp4";
    std::ofstream(copy, std::ios::binary) << out;

    EXPECT_EQ(top_boxes(out), "ftyp moov mdat");
    EXPECT_EQ(first_difference(packets_of(copy), packets_of(recording)), "");
    if (c.tones > 0) {
      EXPECT_GT(longest_wait_seconds(recording), 8.0) << "the recorder's layout holds ten seconds of picture first";
      EXPECT_LE(longest_wait_seconds(copy), 1.1);
    }
    // Sample bytes are the file's own, never copied into the layout.
    EXPECT_LT(layout->generated.size(), bytes.size() / 20);
  }
}

TEST_F(Mp4Relayout, FilesAPlayerReadsAsTheyAreAreServedAsTheyAre) {
  struct Case {
    const char* name;
    fs::path path;
  };
  const fs::path recording = make("recording.mp4", 2, kRecorderLayout);
  std::string cut = file_bytes(recording);
  cut.resize(cut.size() - 5000);
  std::ofstream(root_ / "cut.mp4", std::ios::binary) << cut;
  std::string text(4096, 'x');
  std::ofstream(root_ / "text.mp4", std::ios::binary) << text;
  const Case cases[] = {
      {"a progressive MP4", make("progressive.mp4", 2, "-movflags +faststart")},
      {"an MP4 with its index at the end", make("plain.mp4", 2, "")},
      {"a fragmented MP4 whose movie lists its first samples", make("listed.mp4", 1, "-movflags +frag_keyframe")},
      {"a recording cut short in its last fragment", root_ / "cut.mp4"},
      {"not an MP4", root_ / "text.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = file_bytes(c.path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(plan(reader_of(bytes), bytes.size()).has_value());
  }
}

TEST_F(Mp4Relayout, ReadsStopAtTheEndAndFailWithTheFile) {
  const fs::path recording = make("recording.mp4", 1, kRecorderLayout);
  const std::string bytes = file_bytes(recording);
  const auto layout = plan(reader_of(bytes), bytes.size());
  ASSERT_TRUE(layout.has_value());
  std::vector<std::uint8_t> into(100);
  EXPECT_EQ(layout->read(reader_of(bytes), layout->size - 10, into), 10u);
  EXPECT_EQ(layout->read(reader_of(bytes), layout->size, into), 0u);
  const ReadAt failing = [](std::uint64_t, std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(layout->read(failing, 0, into), std::nullopt);
}

}  // namespace
}  // namespace velmora::shell::mp4_relayout

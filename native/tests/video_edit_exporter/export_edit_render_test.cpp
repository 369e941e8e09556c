// export-edit run as a process on recordings made by ffmpeg in the test, the
// results read back with ffprobe and ffmpeg.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/base64.h"
#include "core/json.h"
#include "support/helper_process.h"
#include "support/media_samples.h"
#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit_exporter {
namespace {

using core::json::Json;
using native::testing::shell_output;
namespace fixtures = video_edit_models::testing;

// A session folder holding one recording, and its empty exports folder.
struct Session {
  // The paths below are built from one another in declaration order, so root has to stay first and
  // folder ahead of what derives from it.
  native::testing::TempFolder root;
  std::string folder = root.file(fixtures::kSession);
  std::string exports = folder + "/exports";
  std::string source = folder + "/recording.mp4";
  std::string output = exports + "/out.mp4";

  // `video` is "<ffmpeg input> | <video encoder options>"; sine tracks follow the input.
  explicit Session(const std::string& video, int tracks = 2) {
    // Splits at the first separator, which has to be present; the 3 is the separator's length.
    const auto bar = video.find(" | ");
    const std::string input = video.substr(0, bar);
    const std::string encoder = video.substr(bar + 3);
    std::filesystem::create_directories(exports);
    std::string audio_inputs, maps;
    // Input 0 is the video, so the sines are inputs 1 and up. Track 0 sounds at 440 Hz and track 1
    // at 880 Hz, which lets tone() tell them apart.
    for (int i = 0; i < tracks; ++i) {
      audio_inputs += " -f lavfi -i sine=frequency=" + std::to_string(440 * (i + 1)) + ":duration=5";
      maps += " -map " + std::to_string(i + 1) + ":a";
    }
    // -shortest ends the file with its shortest stream: the sines last 5 seconds, so a 3 second
    // picture gives a 3 second recording.
    const std::string command = "ffmpeg -nostdin -v error -y " + input + audio_inputs + " -map 0:v" + maps + " " +
                                encoder + " -c:a aac -shortest '" + source + "'";
    made = shell_output(command).has_value();
  }
  // Tests assert this before anything else, since a constructor cannot use gtest's fatal
  // assertions itself.
  bool made = false;

  // The track count has to agree with the one given to the constructor, because an export whose
  // tracks do not match the file fails. The size is that of k1080, so tests with a smaller picture
  // overwrite it.
  Json project(int tracks = 2) const {
    Json p = fixtures::parse(fixtures::edit_fixture("minimal-project.json"));
    p.erase("addedByANewerEditor");
    p["source"]["path"] = source;
    p["source"]["widthPixels"] = 1920;
    p["source"]["heightPixels"] = 1080;
    Json list = Json::array();
    for (int i = 0; i < tracks; ++i) list.push_back({{"sourceTrackIndex", i}, {"role", i == 0 ? "system" : "microphone"}});
    p["source"]["audioTracks"] = list;
    return p;
  }

  native::testing::HelperRun run(const Json& project) const {
    const Json request = {{"sessionId", fixtures::kSession}, {"project", project}, {"outputPath", output}};
    // Base64 turns the request into a single plain argument, so quotes and spaces in the JSON need
    // no escaping.
    return native::testing::run_helper({"export-edit", "--request-json", core::base64::encode(request.dump())});
  }

  // Takes in every entry of the folder, so a leftover partial file shows up as well. The names are
  // sorted because directory order is unspecified.
  std::vector<std::string> exported_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(exports)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Throws when the output is not strict JSON, so the test fails with the raw text at hand instead
// of comparing missing fields.
Json reply(const native::testing::HelperRun& run) {
  auto parsed = core::json::parse_strict(run.out);
  if (!parsed) throw std::runtime_error("reply does not parse: " + run.out);
  return *parsed;
}

// "codec_tag_string,width,height" of each stream, one a line.
std::string streams_of(const std::string& path) {
  // Audio streams have no width or height, so their line is the tag alone. The fallback word
  // equals none of the expected listings.
  return shell_output("ffprobe -v error -show_entries stream=codec_tag_string,width,height -of csv=p=0 '" + path + "'")
      .value_or("unreadable");
}

// "default|name" of each audio stream, one a line (MP4 names a track in its handler box).
std::string audio_labels(const std::string& path) {
  return shell_output("ffprobe -v error -select_streams a -show_entries stream_disposition=default:stream_tags=handler_name "
                      "-of compact=p=0:nk=1 '" + path + "'")
      .value_or("unreadable");
}

// The amplitude of the `hz` tone in audio stream `stream` (an ffmpeg map such
// as "0:a:0") from `from` for `seconds`, downmixed to mono: a sine of
// amplitude A reads about A, its absence about 0.
double tone(const std::string& path, const std::string& stream, double hz, double from, double seconds) {
  // 8000 samples a second carry tones up to 4000 Hz, well above the 880 Hz looked for.
  constexpr int kRate = 8000;
  const auto bytes = shell_output("ffmpeg -nostdin -v error -ss " + std::to_string(from) + " -t " + std::to_string(seconds) +
                                  " -i '" + path + "' -map " + stream + " -ac 1 -ar " + std::to_string(kRate) +
                                  " -f f32le -");
  // Too little audio gives -1, which lies outside the tolerance of the amplitudes expected here,
  // so a failed decode cannot pass for silence.
  if (!bytes || bytes->size() < 4 * 256) return -1;
  const std::size_t n = bytes->size() / 4;
  const float* samples = reinterpret_cast<const float*>(bytes->data());
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Correlates the samples with a cosine and a sine at hz. A tone of amplitude A, in whatever
    // phase, gives a vector of length A * n / 2, hence the 2 / n at the end. Other tones cancel
    // when the window holds whole cycles of both: 1.4 seconds are 616 cycles at 440 Hz and 1232 at
    // 880 Hz.
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / kRate;
    re += samples[i] * std::cos(phase);
    im -= samples[i] * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(n);
}

// Gives -1 when ffprobe fails, far from any length a test expects.
double seconds_of(const std::string& path, const std::string& stream) {
  const auto text = shell_output("ffprobe -v error -select_streams " + stream +
                                 " -show_entries stream=duration -of csv=p=0 '" + path + "'");
  return text ? std::atof(text->c_str()) : -1;
}

// -1 keeps a missing file apart from an empty one.
std::int64_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Frames first..last of the video, 160 x 90 in grey, one string each.
std::vector<std::string> gray_frames(const std::string& path, int first, int last) {
  // The commas inside between() are escaped, or ffmpeg would read them as the end of the filter.
  // Both ends count, so 14 to 45 gives 32 frames. -vsync 0 passes the chosen frames on without
  // repeating any to fill gaps in time.
  const auto bytes = shell_output("ffmpeg -nostdin -v error -i '" + path + "' -vf \"select='between(n\\," +
                                  std::to_string(first) + "\\," + std::to_string(last) +
                                  ")',scale=160:90,format=gray\" -vsync 0 -f rawvideo -");
  std::vector<std::string> frames;
  constexpr std::size_t kFrameBytes = 160 * 90;
  // Raw output has no frame marks, so it is cut every 160 x 90 = 14400 bytes. If ffmpeg fails the
  // list stays empty and the caller's size check catches it.
  for (std::size_t at = 0; bytes && at + kFrameBytes <= bytes->size(); at += kFrameBytes)
    frames.push_back(bytes->substr(at, kFrameBytes));
  return frames;
}

// Averages over the bytes of a, which must not be empty, and reads b at the same places, so b must
// be at least as long. Callers check the sizes first.
double mean_difference(const std::string& a, const std::string& b) {
  double sum = 0;
  // char may be signed: read that way, the bytes 200 and 100 would differ by 156 instead of 100.
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
  return sum / static_cast<double>(a.size());
}

const std::string k1080 = "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p";

TEST(ExportEditRender, MinimalProjectRendersTheWholeRecordingWithBothTracks) {
  Session s(k1080);
  ASSERT_TRUE(s.made);
  const auto run = s.run(s.project());
  ASSERT_EQ(run.status, 0) << run.out;
  const Json data = reply(run)["data"];
  EXPECT_EQ(data["outputPath"], s.output);
  EXPECT_EQ(data["widthPixels"], 1920);
  EXPECT_EQ(data["heightPixels"], 1080);
  // 30 ms is just under one frame at 30 frames a second.
  EXPECT_NEAR(data["durationMs"].get<double>(), 5000, 30);
  EXPECT_EQ(data["sizeBytes"].get<std::int64_t>(), file_size(s.output));
  // Two recorded tracks come out as three audio streams, because a mix of both is put ahead of
  // them.
  EXPECT_EQ(streams_of(s.output), "avc1,1920,1080\nmp4a\nmp4a\nmp4a\n");
  // Nothing but the result may remain in the folder, so temporary files have to be gone by the
  // time the process ends.
  EXPECT_EQ(s.exported_names(), std::vector<std::string>{"out.mp4"});
}

TEST(ExportEditRender, CropRateAndCodecShapeTheOutput) {
  struct Case {
    const char* name;
    std::string video;
    std::function<void(Json&)> change;
    std::string streams;
    double duration_ms;
  };
  // The sizes and lengths follow from each change: half of 1920 x 1080 is 960 x 540, and 4000 ms
  // at rate 2 last 2000 ms.
  const Case cases[] = {
      {"crop", k1080, [](Json& p) { p["crop"] = {{"x", 0.25}, {"y", 0.25}, {"width", 0.5}, {"height", 0.5}}; },
       "avc1,960,540\nmp4a\nmp4a\nmp4a\n", 5000},
      {"square version", k1080,
       [](Json& p) {
         const Json canvas = {{"preset", "square"}, {"widthPixels", 1080}, {"heightPixels", 1080}, {"contentMode", "fit"},
                              {"manualScale", 1.0}, {"offsetX", 0.0}, {"offsetY", 0.0}, {"padding", 0.0},
                              {"background", {{"kind", "solid"}, {"color", "#000000"}, {"secondaryColor", "#000000"}, {"angleDegrees", 0.0}}},
                              {"cornerRadius", 0.0}, {"shadow", false}, {"safeArea", "none"}};
         p["outputVersions"] = Json::array({{{"id", "sq"}, {"name", "Square"}, {"canvas", canvas},
                                             {"cameraAnchor", "content"}, {"shortcutAnchor", "content"}}});
         // Picks the version by its id, so its 1080 x 1080 canvas sets the output size in place of
         // the 1920 x 1080 frame.
         p["activeOutputId"] = "sq";
       },
       "avc1,1080,1080\nmp4a\nmp4a\nmp4a\n", 5000},
      {"rate 2",
       k1080,
       [](Json& p) { p["clips"][0] = {{"id", "c1"}, {"sourceStartMs", 0}, {"sourceEndMs", 4000}, {"rate", 2}, {"volume", 1}, {"mutedRoles", Json::array()}}; },
       "avc1,1920,1080\nmp4a\nmp4a\nmp4a\n", 2000},
      {"hevc with text",
       "-f lavfi -i testsrc2=size=640x360:rate=30:duration=5 | -c:v libx265 -preset ultrafast -tag:v hvc1 -x265-params log-level=none -pix_fmt yuv420p",
       [](Json& p) {
         // The project has to describe the HEVC recording it is paired with. The text calls for a
         // new encode, yet the result is expected to be hvc1 again and not avc1.
         p["source"]["codec"] = "hevc";
         p["source"]["widthPixels"] = 640;
         p["source"]["heightPixels"] = 360;
         p["overlays"] = Json::array({{{"kind", "text"}, {"id", "t"}, {"startMs", 0}, {"endMs", 5000},
                                       {"rect", {{"x", 0.1}, {"y", 0.1}, {"width", 0.8}, {"height", 0.2}}},
                                       {"text", "Hello"}, {"color", "#FFFFFF"}, {"backgroundColor", "#00000099"},
                                       {"fontScale", 0.05}}});
       },
       "hvc1,640,360\nmp4a\nmp4a\nmp4a\n", 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.video);
    ASSERT_TRUE(s.made);
    Json project = s.project();
    c.change(project);
    const auto run = s.run(project);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NEAR(reply(run)["data"]["durationMs"].get<double>(), c.duration_ms, 30);
    EXPECT_EQ(streams_of(s.output), c.streams);
    // Each audio stream is measured by itself, so a track that stops early or keeps its old speed
    // cannot hide behind the video's length.
    for (const char* stream : {"a:0", "a:1", "a:2"})
      EXPECT_NEAR(seconds_of(s.output, stream), c.duration_ms / 1000, 0.03) << stream;
  }
}

// Session tracks: system audio a 440 Hz sine, the microphone 880 Hz, each of
// amplitude 1/8.
constexpr double kSine = 0.125;

TEST(ExportEditRender, TheDefaultAudioTrackIsTheMixOfTheRolesAtEachClipsGain) {
  Session s("-f lavfi -i testsrc2=size=320x180:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  Json project = s.project();
  project["source"]["widthPixels"] = 320;
  project["source"]["heightPixels"] = 180;
  // Clip a plays both roles at full gain; clip b plays the system audio at half and silences the
  // microphone.
  project["clips"] = Json::array(
      {{{"id", "a"}, {"sourceStartMs", 0}, {"sourceEndMs", 2000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}},
       {{"id", "b"}, {"sourceStartMs", 2000}, {"sourceEndMs", 4000}, {"rate", 1}, {"volume", 0.5},
        {"mutedRoles", Json::array({"microphone"})}}});
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(streams_of(s.output), "avc1,320,180\nmp4a\nmp4a\nmp4a\n");
  EXPECT_EQ(audio_labels(s.output), "1|System audio + Microphone\n0|System audio\n0|Microphone\n");

  struct Case {
    const char* stream;
    double from;
    double system;
    double microphone;
  };
  // The windows run from 0.3 to 1.7 and from 2.3 to 3.7 seconds, inside clip a (0 to 2) and clip b
  // (2 to 4) and clear of the join. In the mix at 0.3 both tones keep their full 0.125, so the
  // roles are added and not averaged. At 2.3 the system tone is 0.0625 and the microphone is gone.
  const Case cases[] = {
      {"0:a:0", 0.3, kSine, kSine},     {"0:a:0", 2.3, kSine / 2, 0},
      {"0:a:1", 0.3, kSine, 0},         {"0:a:1", 2.3, kSine / 2, 0},
      {"0:a:2", 0.3, 0, kSine},         {"0:a:2", 2.3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stream) + " at " + std::to_string(c.from));
    // The tolerance is about a quarter of 0.0625, the smallest tone expected, so a halved tone is
    // still told from both silence and full gain.
    EXPECT_NEAR(tone(s.output, c.stream, 440, c.from, 1.4), c.system, 0.015);
    EXPECT_NEAR(tone(s.output, c.stream, 880, c.from, 1.4), c.microphone, 0.015);
  }
}

TEST(ExportEditRender, ARecordingWithOneAudioTrackKeepsItAsTheOnlyOne) {
  Session s("-f lavfi -i testsrc2=size=320x180:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 1);
  ASSERT_TRUE(s.made);
  Json project = s.project(1);
  project["source"]["widthPixels"] = 320;
  project["source"]["heightPixels"] = 180;
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;
  // With a single track there is nothing to mix, so one audio stream is expected, and it carries
  // the default flag itself.
  EXPECT_EQ(streams_of(s.output), "avc1,320,180\nmp4a\n");
  // Only the flag is compared here, not the track's name.
  EXPECT_EQ(audio_labels(s.output).substr(0, 1), "1");
  EXPECT_NEAR(tone(s.output, "0:a:0", 440, 0.3, 4), kSine, 0.015);
}

TEST(ExportEditRender, RedactionIsDrawnAndAFreezeHoldsOneFrame) {
  Session s("-f lavfi -i testsrc2=size=1280x720:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  Json project = s.project();
  project["source"]["widthPixels"] = 1280;
  project["source"]["heightPixels"] = 720;
  // The rectangle covers 512 to 768 by 288 to 432, so the middle pixel (640, 360) lies well inside
  // it. The redaction spans the whole output and so overlaps the freeze.
  project["overlays"] = Json::array(
      {{{"kind", "redaction"}, {"id", "r"}, {"startMs", 0}, {"endMs", 5000}, {"mode", "solid"},
        {"rect", {{"x", 0.4}, {"y", 0.4}, {"width", 0.2}, {"height", 0.2}}}, {"strength", 24.0}, {"color", "#FF0000"}},
       {{"kind", "freeze"}, {"id", "f"}, {"startMs", 500}, {"endMs", 1500}, {"sourceTimeMs", 500}}});
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;

  // One second lies within the freeze, so this also shows that the redaction is drawn on held
  // frames. od turns the pixel's three raw bytes into decimal numbers for the stream below.
  const auto pixel = shell_output("ffmpeg -nostdin -v error -ss 1 -i '" + s.output +
                                  "' -frames:v 1 -vf format=rgb24,crop=1:1:640:360 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
  ASSERT_TRUE(pixel.has_value());
  std::istringstream in(*pixel);
  int r = 0, g = 0, b = 0;
  in >> r >> g >> b;
  // Colour conversion and lossy encoding shift pure red slightly, hence 12 steps of slack on each
  // channel.
  EXPECT_GE(r, 255 - 12);
  EXPECT_LE(g, 12);
  EXPECT_LE(b, 12);

  // A lossy encoder does not repeat a still picture bit for bit, so the held
  // frames are compared small and grey: the encoder's residue is far below
  // what any moving part of the pattern changes.
  const auto frames = gray_frames(s.output, 14, 45);
  // At 30 frames a second, 500 to 1500 ms are frames 15 to 44. Index 0 is therefore frame 14, the
  // last one before the freeze, indexes 1 to 30 are the held frames, and index 31 is frame 45,
  // where motion resumes.
  ASSERT_EQ(frames.size(), 32u);
  for (std::size_t i = 2; i <= 30; ++i) EXPECT_LT(mean_difference(frames[i], frames[1]), 0.5) << "frame " << 14 + i;
  // Both neighbours have to differ from the held picture, or a video that never moves would pass
  // as well.
  EXPECT_GT(mean_difference(frames[0], frames[1]), 1.5);
  EXPECT_GT(mean_difference(frames[31], frames[1]), 1.5);
}

// The bytes of one frame at `seconds`, through `filters`, as rgb24.
std::string rgb_frame(const std::string& path, const std::string& filters, double seconds = 2) {
  // Gives an empty string when ffmpeg fails, so callers check the size before comparing.
  return shell_output("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + path +
                      "' -frames:v 1 -vf " + filters + ",format=rgb24 -f rawvideo -")
      .value_or("");
}

TEST(ExportEditRender, AZoomedAndMosaickedEditShowsTheMagnifiedSourceAndFlatCells) {
  Session s("-f lavfi -i testsrc2=size=640x360:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  Json project = s.project();
  project["source"]["widthPixels"] = 640;
  project["source"]["heightPixels"] = 360;
  // At scale 2 around the centre the output shows source columns 160 to 480 and rows 90 to 270.
  // The redaction covers source 160 to 288 by 90 to 162, so it lands on the top left 256 x 144 of
  // the output.
  project["overlays"] = Json::array(
      {{{"kind", "zoom"}, {"id", "z"}, {"startMs", 0}, {"endMs", 5000}, {"center", {{"x", 0.5}, {"y", 0.5}}}, {"scale", 2.0}},
       {{"kind", "redaction"}, {"id", "r"}, {"startMs", 0}, {"endMs", 5000}, {"mode", "mosaic"},
        {"rect", {{"x", 0.25}, {"y", 0.25}, {"width", 0.2}, {"height", 0.2}}}, {"strength", 16.0}, {"color", "#000000"}}});
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(streams_of(s.output), "avc1,640,360\nmp4a\nmp4a\nmp4a\n");

  // The middle of the source twice as large, in colour: a misplaced or
  // swapped plane shows far above the encoders' residue.
  const std::string ours = rgb_frame(s.output, "scale=160:90");
  // The same crop and enlargement, done by ffmpeg on the source, gives the picture to expect. Both
  // are then shrunk to 160 x 90, which evens out small differences in resampling.
  const std::string magnified = rgb_frame(s.source, "crop=320:180:160:90,scale=640:360:flags=bilinear,scale=160:90");
  ASSERT_EQ(ours.size(), 160u * 90 * 3);
  ASSERT_EQ(magnified.size(), ours.size());
  // The mean takes in the mosaic too. That fills 256 x 144 of 640 x 360, or 16 percent, so the
  // limit has to leave room for it.
  EXPECT_LT(mean_difference(ours, magnified), 4.0);

  // Cells of 16 source pixels on the rectangle's centre (224, 126), twice as
  // large in the output: the one over source 208..223 × 110..125, where a
  // colour bar ends, is flat inside its blended edge.
  const std::string cell = rgb_frame(s.output, "crop=24:24:100:44");
  // Source 208, 110 lands on output (208 - 160) * 2 = 96 and (110 - 90) * 2 = 40, where the cell
  // is 32 pixels wide. Starting at 100, 44 and taking 24 pixels stays 4 pixels away from each
  // edge.
  ASSERT_EQ(cell.size(), 24u * 24 * 3);
  for (int channel = 0; channel < 3; ++channel) {
    int lo = 255, hi = 0;
    // Bytes run red, green, blue, so a step of 3 from the channel's offset stays within one
    // colour.
    for (std::size_t i = std::size_t(channel); i < cell.size(); i += 3) {
      lo = std::min(lo, int(static_cast<unsigned char>(cell[i])));
      hi = std::max(hi, int(static_cast<unsigned char>(cell[i])));
    }
    EXPECT_LE(hi - lo, 10) << "channel " << channel;
  }
  const std::string unhidden = rgb_frame(s.source, "crop=320:180:160:90,scale=640:360:flags=bilinear,crop=24:24:100:44");
  ASSERT_EQ(unhidden.size(), cell.size());
  // The same spot of the source without redaction must look different, or the flatness could come
  // from the picture itself.
  EXPECT_GT(mean_difference(cell, unhidden), 10.0);
}

TEST(ExportEditRender, PassthroughCopiesTheSamplesOfAFullFrameEdit) {
  // No B-frames and a key frame every second, so clips on whole seconds copy.
  Session s("-f lavfi -i testsrc2=size=640x360:rate=30:duration=5 | -c:v libx264 -preset ultrafast -bf 0 -g 30 -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  Json project = s.project();
  // With a key frame every 30 frames the clips start on key frames 0 and 90. Rate and volume stay
  // at 1 and nothing is drawn, so no clip calls for a new encode. Seconds 1 to 3 are left out,
  // which makes 3000 ms.
  project["clips"] = Json::array(
      {{{"id", "a"}, {"sourceStartMs", 0}, {"sourceEndMs", 1000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}},
       {{"id", "b"}, {"sourceStartMs", 3000}, {"sourceEndMs", 5000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}}});
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NEAR(reply(run)["data"]["durationMs"].get<double>(), 3000, 30);
  // Keeps only the sixth field, the hash of each decoded frame. Header lines and timestamps have
  // to go because the second clip's frames sit 2 seconds earlier in the output than in the source.
  const auto frame_hashes = [](const std::string& path, const std::string& trim) {
    return shell_output("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v " + trim +
                        " -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'")
        .value_or("unreadable");
  };
  // Copied samples decode to the very frames of the source.
  EXPECT_EQ(frame_hashes(s.output, ""),
            frame_hashes(s.source, "-vf select='lt(t\\,1)+gte(t\\,3)'") );
  // The copied role tracks follow a default mix of both, made for the copy.
  EXPECT_EQ(streams_of(s.output), "avc1,640,360\nmp4a\nmp4a\nmp4a\n");
  EXPECT_EQ(audio_labels(s.output), "1|System audio + Microphone\n0|System audio\n0|Microphone\n");
  // The first window, 0.2 to 1.6 seconds, spans the join at 1 second. The source jumps ahead by 2
  // seconds there, a whole number of cycles for both tones, so they carry on in phase and the full
  // amplitude is still read.
  for (const double from : {0.2, 1.3}) {
    SCOPED_TRACE(from);
    EXPECT_NEAR(tone(s.output, "0:a:0", 440, from, 1.4), kSine, 0.015);
    EXPECT_NEAR(tone(s.output, "0:a:0", 880, from, 1.4), kSine, 0.015);
    // The microphone's tone must be absent here: the system track is kept apart from the mix.
    EXPECT_NEAR(tone(s.output, "0:a:1", 880, from, 1.4), 0, 0.015);
  }
  EXPECT_NEAR(seconds_of(s.output, "a:0"), 3, 0.05);
}

TEST(ExportEditRender, ACameraShorterThanTheScreenStillFillsEveryClip) {
  Session s("-f lavfi -i testsrc2=size=640x360:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  const std::string camera = s.folder + "/camera.mp4";
  // The camera ends at 4.7 seconds, so the second clip, which runs from 3 to 5, goes on for 300 ms
  // after it.
  ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -f lavfi -i color=c=blue:size=320x240:rate=30:duration=4.7 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + camera + "'"));
  Json project = s.project();
  project["source"]["widthPixels"] = 640;
  project["source"]["heightPixels"] = 360;
  project["source"]["camera"] = {{"path", camera}, {"durationMs", 4700}, {"widthPixels", 320}, {"heightPixels", 240}};
  project["camera"] = {{"visible", true},
                       {"rect", {{"x", 0.7}, {"y", 0.05}, {"width", 0.25}, {"height", 0.25}}},
                       {"shape", "rectangle"}};
  project["clips"] = Json::array(
      {{{"id", "a"}, {"sourceStartMs", 0}, {"sourceEndMs", 2000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}},
       {{"id", "b"}, {"sourceStartMs", 3000}, {"sourceEndMs", 5000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}}});
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(streams_of(s.output), "avc1,640,360\nmp4a\nmp4a\nmp4a\n");
  // The camera's blue shows in the last frame too, past the camera's own end.
  const auto pixel = shell_output("ffmpeg -nostdin -v error -sseof -0.1 -i '" + s.output +
                                  "' -frames:v 1 -vf format=rgb24,crop=1:1:570:50 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
  // The camera rectangle spans 448 to 608 by 18 to 108, so (570, 50) lies inside it. -sseof -0.1
  // starts a tenth of a second before the end of the output.
  ASSERT_TRUE(pixel.has_value());
  std::istringstream in(*pixel);
  int r = 0, g = 0, b = 0;
  in >> r >> g >> b;
  EXPECT_LE(r, 40);
  EXPECT_LE(g, 40);
  EXPECT_GE(b, 200);
  // A file already at the output path would get the next run refused for that reason, and it would
  // also spoil the check for an empty folder.
  std::filesystem::remove(s.output);

  // 4800 lies after the camera's 4700, so this clip has no camera material at all. That fails the
  // export, while a clip that is only partly covered is filled.
  project["clips"] = Json::array(
      {{{"id", "late"}, {"sourceStartMs", 4800}, {"sourceEndMs", 5000}, {"rate", 1}, {"volume", 1}, {"mutedRoles", Json::array()}}});
  const auto outside = s.run(project);
  EXPECT_EQ(outside.status, 1);
  EXPECT_TRUE(s.exported_names().empty());
}

TEST(ExportEditRender, ACameraRecordingWithoutADecodableFrameIsLeftOut) {
  Session s("-f lavfi -i testsrc2=size=640x360:rate=30:duration=3 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  const std::string camera = s.folder + "/camera.mp4";
  // +faststart puts the index ahead of the media data, so everything after the mdat mark can be
  // overwritten while the container still opens.
  ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -f lavfi -i color=c=blue:size=320x240:rate=30:duration=3 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +faststart '" + camera + "'"));
  // Every coded byte overwritten: the container reads, no frame decodes.
  std::string bytes = native::testing::read_file(camera);
  const auto mdat = bytes.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  // Starts 4 bytes further on to keep the mark itself, which a reader needs to recognise the box.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(mdat + 4), bytes.end(), '\xAB');
  native::testing::write_file(camera, bytes);

  Json project = s.project();
  project["source"]["widthPixels"] = 640;
  project["source"]["heightPixels"] = 360;
  // This recording lasts 3 seconds, so the source length here and the clip's end below are both
  // cut down to match it.
  project["source"]["durationMs"] = 3000;
  project["source"]["camera"] = {{"path", camera}, {"durationMs", 3000}, {"widthPixels", 320}, {"heightPixels", 240}};
  project["camera"] = {{"visible", true},
                       {"rect", {{"x", 0.7}, {"y", 0.05}, {"width", 0.25}, {"height", 0.25}}},
                       {"shape", "rectangle"}};
  project["clips"][0]["sourceEndMs"] = 3000;
  const auto run = s.run(project);
  // A camera that opens but yields no frame must not stop the export, unlike a clip that lies
  // wholly outside the camera's time.
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NEAR(reply(run)["data"]["durationMs"].get<double>(), 3000, 30);
  // Where the bubble would be, the screen shows as recorded.
  const std::string ours = rgb_frame(s.output, "crop=160:90:448:18", 1);
  const std::string screen = rgb_frame(s.source, "crop=160:90:448:18", 1);
  // The crop is the camera rectangle in pixels: 0.7 x 640 = 448, 0.05 x 360 = 18, 0.25 x 640 = 160
  // and 0.25 x 360 = 90.
  ASSERT_EQ(ours.size(), 160u * 90 * 3);
  ASSERT_EQ(screen.size(), ours.size());
  EXPECT_LT(mean_difference(ours, screen), 4.0);
}

TEST(ExportEditRender, ANarratedExportRendersFromThePreparedNarration) {
  Session s("-f lavfi -i testsrc2=size=320x180:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  Json project = s.project();
  project["source"]["widthPixels"] = 320;
  project["source"]["heightPixels"] = 180;
  project["narrationAudio"] = {{"strength", 0.5}};
  const auto run = s.run(project);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(reply(run)["data"]["outputPath"], s.output);
  // Narration changes neither the number nor the order of streams: still the video, the default
  // track and the two roles.
  EXPECT_EQ(streams_of(s.output), "avc1,320,180\nmp4a\nmp4a\nmp4a\n");
  const auto names = s.exported_names();
  // Checked with a fatal assertion because the next lines index into the list. The prepared
  // narration stays beside the export, and sorting puts it ahead of out.mp4.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("narration-v1-")) << names[0];
  EXPECT_EQ(names[1], "out.mp4");
}

TEST(ExportEditRender, RefusedAndFailedExportsLeaveNothingBehind) {
  Session s("-f lavfi -i testsrc2=size=320x180:rate=30:duration=5 | -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_TRUE(s.made);
  // A file already at the output path has to be refused with its content untouched. Status 2 sets
  // that refusal apart from status 1, which an export that fails gives below.
  native::testing::write_file(s.output, "keep me");
  const auto existing = s.run(s.project());
  EXPECT_EQ(existing.status, 2);
  EXPECT_EQ(native::testing::read_file(s.output), "keep me");
  // Has to go before the next run, which would otherwise be refused for the existing file instead
  // of for its tracks.
  std::filesystem::remove(s.output);

  Json skipped = s.project();
  // The recording holds tracks 0 and 1 but the project now names 0 and 2. The count still agrees,
  // so only the index gives the mismatch away.
  skipped["source"]["audioTracks"][1]["sourceTrackIndex"] = 2;
  const auto mismatch = s.run(skipped);
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_EQ(reply(mismatch)["error"]["code"], "editExportFailed");
  EXPECT_TRUE(s.exported_names().empty());
}

}  // namespace
}  // namespace velmora::native::video_edit_exporter

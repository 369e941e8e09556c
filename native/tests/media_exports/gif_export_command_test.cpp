// export-gif run as a process on renders made here with ffmpeg.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/base64.h"
#include "core/json.h"
#include "support/helper_process.h"
#include "support/media_samples.h"

namespace velmora::native::media_exports {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using native::testing::read_file;
using native::testing::run_helper;
using native::testing::shell_output;
using native::testing::TempFolder;

// Serves both as the request's session id and as the name of the folder that holds exports,
// because the two have to match.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Compared byte for byte with the helper's whole output, final newline included. It goes with exit
// status 2, and kFailed below with status 1.
constexpr const char* kRefused =
    R"({"error":{"code":"invalidRequest","message":"The GIF export request exceeds its safe limits.","recoverable":true},"ok":false,"schemaVersion":1})"
    "\n";
constexpr const char* kFailed =
    R"({"error":{"code":"editExportFailed","message":"The GIF could not be exported within its safe limits.","recoverable":true},"ok":false,"schemaVersion":1})"
    "\n";

// The arguments reach the shell as one string, so a filter graph containing brackets or semicolons
// has to bring its own quotes. Error text is folded into the captured output.
bool ffmpeg(const std::string& arguments) {
  return shell_output("ffmpeg -v error -y " + arguments + " 2>&1").has_value();
}

// Made once: a 2 s 1280×720 video-only render, the same shown turned a
// quarter, a 4 s one growing brighter frame by frame, 2 s of one brightness
// growing bluer frame by frame, a 16 s one at a tiny size, 3 s of still red,
// blue and red again, and an audio-only file.
class Renders {
 public:
  Renders() {
    const std::string h264 = " -c:v libx264 -pix_fmt yuv420p -preset ultrafast ";
    // The chain stops at the first command that fails, and made_ then stays false. Order matters
    // for the first two, since portrait.mp4 is copied from render.mp4. At ten frames a second the
    // ramp rises by 4 brightness steps per GIF frame (40 per second), and the tint by 6 steps of
    // blue difference (60 per second), so neighbouring frames stay distinguishable after encoding.
    made_ = ffmpeg("-f lavfi -i testsrc=size=1280x720:rate=30:duration=2" + h264 + file("render.mp4")) &&
            ffmpeg("-i " + file("render.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + file("portrait.mp4")) &&
            ffmpeg("-f lavfi -i color=black:size=320x180:rate=30:duration=4 -vf geq=lum=40+T*40:cb=128:cr=128" +
                   h264 + file("ramp.mp4")) &&
            ffmpeg("-f lavfi -i color=gray:size=320x180:rate=30:duration=2 -vf geq=lum=128:cb=66+T*60:cr=128" +
                   h264 + file("tint.mp4")) &&
            ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=16" + h264 + file("long.mp4")) &&
            ffmpeg("-filter_complex 'color=red:s=320x180:r=30:d=1[a];color=blue:s=320x180:r=30:d=1[b];"
                   "color=red:s=320x180:r=30:d=1[c];[a][b][c]concat=n=3'" +
                   h264 + file("stills.mp4")) &&
            ffmpeg("-f lavfi -i sine=frequency=440:duration=2 -c:a aac " + file("audio.mp4"));
  }
  bool made() const { return made_; }
  std::string file(const std::string& name) const { return folder_.file(name); }

 private:
  TempFolder folder_;
  bool made_ = false;
};

// Built on the first call and shared by the tests of this process. Tests copy files out of it and
// do not write into it.
const Renders& renders() {
  static const Renders r;
  return r;
}

class ExportGif : public ::testing::Test {
 public:
  // A fatal failure here keeps the test body from running, so without working renders a test
  // reports this cause and not a confusing later one.
  void SetUp() override {
    ASSERT_TRUE(renders().made()) << "ffmpeg makes the renders";
    fs::create_directories(exports);
  }

  // The request travels as base64 of its JSON text in a single argument. Both names are resolved
  // inside the session's exports folder, and using the default output name twice makes the second
  // request collide with the first GIF.
  native::testing::HelperRun run(const std::string& source_name, const std::string& output_name = "out.gif") {
    const Json request{{"sessionId", kId},
                       {"sourcePath", exports + "/" + source_name},
                       {"outputPath", exports + "/" + output_name},
                       {"preset", "balanced"}};
    return run_helper({"export-gif", "--request-json", core::base64::encode(request.dump())});
  }

  // The copy throws if the target name is already taken, so a test that loops over renders has to
  // empty the folder first.
  void use(const std::string& render, const std::string& name = "render.mp4") {
    fs::copy_file(renders().file(render), exports + "/" + name);
  }

  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(exports)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so names are sorted before they are compared.
    // Hidden files are listed too, which is how a forgotten temporary file would show up.
    std::ranges::sort(names);
    return names;
  }

  // Frames, the screen size, each delay and the loop count, as ffprobe reads the file.
  static std::string probed(const std::string& gif) {
    // ffprobe prints the fields in its own order, not in the order asked for: width, height, then
    // the frames counted by decoding. A failed run yields an empty string, which matches no
    // expectation.
    return shell_output("ffprobe -v error -count_frames -show_entries stream=nb_read_frames,width,height -of csv=p=0 " +
                        gif)
        .value_or("");
  }

  // Each frame's mean colour in `format` (gray, rgb24), one pixel a frame.
  static std::string frame_means(const std::string& gif, const std::string& format) {
    // Area scaling to 1×1 averages the whole picture. The raw output then holds one byte per frame
    // for gray and three for rgb24, with no header, so frame n starts at n times the channel
    // count.
    return shell_output("ffmpeg -v error -i " + gif + " -vf scale=1:1:flags=area,format=" + format + " -f rawvideo -")
        .value_or("");
  }

  TempFolder root;
  // Initialised from root, so it must stay declared after it.
  std::string exports = root.file(std::string(kId) + "/exports");
};

TEST_F(ExportGif, ARenderBecomesA720PixelGifOfTenFramesASecondAndAnotherRequestNeverReplacesIt) {
  use("render.mp4");
  const auto first = run("render.mp4");
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string gif = exports + "/out.gif";
  const auto reply = core::json::parse_strict(first.out);
  ASSERT_TRUE(reply);
  // The longest side shrinks from 1280 to 720 and the other follows: 720 × 720 / 1280 = 405.
  EXPECT_EQ((*reply)["data"], (Json{{"durationMs", 2000},
                                    {"heightPixels", 405},
                                    {"outputPath", gif},
                                    {"sizeBytes", fs::file_size(gif)},
                                    {"widthPixels", 720}}));
  EXPECT_EQ(probed(gif), "720,405,20\n");
  EXPECT_EQ(folder(), (std::vector<std::string>{"out.gif", "render.mp4"}));
  const auto delays = shell_output("ffprobe -v error -show_entries packet=duration_time -of csv=p=0 " + gif);
  ASSERT_TRUE(delays);
  EXPECT_EQ(*delays, [] { std::string s; for (int i = 0; i < 20; ++i) s += "0.100000\n"; return s; }());

  const std::string bytes = read_file(gif);
  // The same request now finds out.gif in place. It is refused with status 2, and the bytes saved
  // above show the existing file was not touched.
  const auto again = run("render.mp4");
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.out, kRefused);
  EXPECT_EQ(read_file(gif), bytes);
}

// The stream copy leaves the coded pictures at 1280×720 and only the rotation tag differs, so the
// exporter has to apply that tag before it works out the size.
TEST_F(ExportGif, APortraitRenderIsTurnedUpright) {
  use("portrait.mp4");
  const auto r = run("render.mp4");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(probed(exports + "/out.gif"), "405,720,20\n");
}

// Each render grows in one channel frame by frame: every frame comes out
// once, in its place, as a picture of its own. The frames are dithered in
// ranges on several threads, and a picture equal to the one before skips the
// scaler: one that keeps its brightness and changes only in colour is still
// a new picture.
TEST_F(ExportGif, FramesKeepTheirOrderAcrossTheWholeRender) {
  struct Case {
    const char* render;
    const char* format;
    std::size_t channels;
    std::size_t channel;
    std::size_t frames;
  };
  // Ten frames a second give 40 frames for the 4 s ramp and 20 for the 2 s tint. Channel 2 of
  // rgb24 is blue.
  const Case cases[] = {{"ramp.mp4", "gray", 1, 0, 40}, {"tint.mp4", "rgb24", 3, 2, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.render);
    // Both cases write out.gif in the same fixture, and a leftover from the first would make the
    // second request be refused.
    fs::remove_all(exports);
    fs::create_directories(exports);
    use(c.render, "render.mp4");
    const auto r = run("render.mp4");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string means = frame_means(exports + "/out.gif", c.format);
    ASSERT_EQ(means.size(), c.frames * c.channels);
    // Strict growth catches a swapped frame and a repeated one alike. For frame 5 of the tint,
    // byte 17 must exceed byte 14.
    for (std::size_t frame = 1; frame < c.frames; ++frame)
      EXPECT_GT(static_cast<unsigned char>(means[frame * c.channels + c.channel]),
                static_cast<unsigned char>(means[(frame - 1) * c.channels + c.channel]))
          << "frame " << frame;
  }
}

// A still stretch is stored once: every mark still gets its own frame, in
// its place, with its own delay.
TEST_F(ExportGif, StillStretchesKeepEveryFrameAndDelay) {
  use("stills.mp4", "render.mp4");
  const auto r = run("render.mp4");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string gif = exports + "/out.gif";
  const std::string pixels = frame_means(gif, "rgb24");
  ASSERT_EQ(pixels.size(), 90u);
  for (std::size_t frame = 0; frame < 30; ++frame) {
    // Plain char may be signed, and a bright value such as 250 would then compare as negative.
    const auto red = static_cast<unsigned char>(pixels[frame * 3]);
    const auto blue = static_cast<unsigned char>(pixels[frame * 3 + 2]);
    // Each colour lasts one second, or ten frames: 0 to 9 are red, 10 to 19 blue, and 20 to 29 red
    // again. The return to red must be drawn anew, not taken for a continuation of the blue
    // stretch.
    const bool blue_stretch = frame >= 10 && frame < 20;
    EXPECT_GT(blue_stretch ? blue : red, 200) << "frame " << frame;
    EXPECT_LT(blue_stretch ? red : blue, 60) << "frame " << frame;
  }
  const auto delays = shell_output("ffprobe -v error -show_entries packet=duration_time -of csv=p=0 " + gif);
  ASSERT_TRUE(delays);
  EXPECT_EQ(*delays, [] { std::string s; for (int i = 0; i < 30; ++i) s += "0.100000\n"; return s; }());
}

// Status 2 means the source was turned away: too long, missing, empty or a link, even one that
// leads to a good render. Status 1 means a non-empty regular file gave no video to export. The two
// replies differ accordingly.
TEST_F(ExportGif, RefusalsAndFailuresLeaveNothingBehind) {
  struct Case {
    const char* name;
    // Receives the fixture as an argument because the lambdas in the table capture nothing.
    std::function<void(ExportGif&)> prepare;
    int status;
    const char* reply;
  };
  const Case cases[] = {
      {"16 s source", [](ExportGif& t) { t.use("long.mp4"); }, 2, kRefused},
      {"audio only", [](ExportGif& t) { t.use("audio.mp4"); }, 1, kFailed},
      {"missing source", [](ExportGif&) {}, 2, kRefused},
      {"empty source", [](ExportGif& t) { native::testing::write_file(t.exports + "/render.mp4", ""); }, 2, kRefused},
      {"linked source",
       [](ExportGif& t) { fs::create_symlink(renders().file("render.mp4"), t.exports + "/render.mp4"); }, 2, kRefused},
      {"not a video", [](ExportGif& t) { native::testing::write_file(t.exports + "/render.mp4", "plain text"); }, 1,
       kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(exports);
    fs::create_directories(exports);
    c.prepare(*this);
    // Taken after the case has placed its source, so any difference later is something the helper
    // left or removed.
    const auto before = folder();
    const auto r = run("render.mp4");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.reply);
    EXPECT_EQ(folder(), before);
  }
}

// The number in sessionId and the absent members stop the request at decoding, before there is any
// path to look at. The reply must still carry the GIF export's message.
TEST_F(ExportGif, AnUndecodableRequestIsRefusedAsTheGifsOwn) {
  const auto r = run_helper({"export-gif", "--request-json", core::base64::encode(R"({"sessionId":5})")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kRefused);
}

}  // namespace
}  // namespace velmora::native::media_exports

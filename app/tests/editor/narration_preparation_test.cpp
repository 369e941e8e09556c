/*
 * Tests the job that has the helper prepare a project's narration audio and then decides whether
 * to accept the file it reports. A shell script stands in for the helper: it copies a real video
 * made once for the suite and answers with a reply whose fields a test can falsify. prepare() runs
 * the job to its end, after which the tests look at the answer, the exports folder and the count
 * of running jobs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "editor/narration/narration_preparation.h"
#include "editor_job_fixture.h"

namespace velmora::editor::narration {
namespace {

namespace fs = std::filesystem;
using testing::EditorJobFixture;

constexpr const char* kNotValidSource = "The recording is not a valid video editing source.";
constexpr const char* kNotOpened = "The recording could not be opened for video editing.";
// The first part has 22 characters and the rest 42, 64 in all. It mixes lower and upper case
// because both are accepted in the file name.
const std::string kHex64 = "0123456789abcdefABCDEF" + std::string(42, 'e');

// A narration file as the helper writes it: the source's video with two AAC
// tracks (microphone and system audio prepared separately), made once.
struct NarrationJobs : EditorJobFixture {
  // The size of 1920x1080 and the length of 10 seconds match the defaults in Reply, so an
  // unchanged reply describes this file truthfully. ffmpeg has to be on the path.
  static void SetUpTestSuite() {
    media_ = new fs::path(fs::temp_directory_path() / ("velmora-narration-" + core::Uuid::v4().to_string() + ".mp4"));
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i color=c=black:s=1920x1080:r=1:d=10 -f lavfi -i sine=f=440:d=10 "
        "-f lavfi -i sine=f=660:d=10 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac -shortest '" +
        media_->string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove(*media_, ignored);
    delete media_;
  }

  struct Reply {
    std::string name = "narration-v1-" + kHex64 + ".mp4";
    std::string folder{};  // empty: the nominal output's folder
    std::uint64_t duration_ms = 10'000;
    std::uint32_t width = 1920;
    // Added to the real size of the copied file, so 0 is a true answer and 1 is wrong by a single
    // byte.
    long size_delta = 0;
  };

  // A helper that copies the narration file into place and answers `reply`.
  void scripted(const Reply& reply) {
    // The work folder is created so that the tests can see the job remove it. The size is measured
    // after the copy, and the path in the reply is the one really written, even when it lies in
    // another folder.
    helper_script(std::string(testing::kReadOutputPath) + "dir='" + reply.folder + "'\n[ -n \"$dir\" ] || dir=$(dirname \"$out\")\n" +
                  "mkdir -p \"$base.audio-work\"\ncp '" + media_->string() + "' \"$dir/" + reply.name + "\"\n" +
                  "size=$(( $(stat -c %s \"$dir/" + reply.name + "\") + " + std::to_string(reply.size_delta) + " ))\n" +
                  R"(printf '{"schemaVersion":1,"ok":true,"data":{"outputPath":"%s","durationMs":)" +
                  std::to_string(reply.duration_ms) + R"(,"widthPixels":)" + std::to_string(reply.width) +
                  R"(,"heightPixels":1080,"sizeBytes":%s}}' "$dir/)" + reply.name + "\" \"$size\"");
  }

  std::expected<fs::path, commands::CommandError> prepare() {
    return run_on_io(prepare_video_narration(context, session.id(), operation_id, project));
  }

  // The base fixture is built before this member, so stored_project() can be used here. The
  // strength is one of those offered, so a test has to change it to be refused.
  types::VideoEditProject project = [this] {
    auto p = stored_project();
    p.narration_audio = types::NarrationAudioSettings{0.5};
    return p;
  }();
  static fs::path* media_;
};
fs::path* NarrationJobs::media_ = nullptr;

TEST_F(NarrationJobs, TheHelpersTwoTrackFileIsAnswered) {
  scripted({});
  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
  EXPECT_EQ(*prepared, exports() / ("narration-v1-" + kHex64 + ".mp4"));
  // 13 characters of prefix, 64 hexadecimal digits and 4 of extension make 81.
  EXPECT_EQ(prepared->filename().native().size(), 81u);
  // The request file and the work folder are gone; the prepared file is kept.
  EXPECT_EQ(export_names(), std::vector<std::string>{prepared->filename()});
  EXPECT_EQ(running_jobs.load(), 0u);
}

// The narration of earlier settings is of no more use once a newer one is
// there; the other files in exports are not the preparation's to remove.
TEST_F(NarrationJobs, ANewNarrationReplacesTheFilesOfEarlierSettings) {
  fs::create_directories(exports());
  const std::string older = "narration-v1-" + std::string(64, 'a') + ".mp4";
  // The second name is one digit short of 64, so it is not taken for a prepared narration and
  // stays.
  const std::vector<std::string> others = {"render.mp4", "narration-v1-" + std::string(63, 'a') + ".mp4"};
  std::ofstream(exports() / older) << "old";
  for (const auto& name : others) std::ofstream(exports() / name) << "x";
  // This name fits the pattern, but it belongs to a folder, and only files are removed.
  fs::create_directory(exports() / ("narration-v1-" + std::string(64, 'b') + ".mp4"));
  scripted({});
  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
  EXPECT_FALSE(fs::exists(exports() / older));
  EXPECT_TRUE(fs::exists(*prepared));
  for (const auto& name : others) EXPECT_TRUE(fs::exists(exports() / name)) << name;
  EXPECT_TRUE(fs::is_directory(exports() / ("narration-v1-" + std::string(64, 'b') + ".mp4")));
}

TEST_F(NarrationJobs, TheReplyMustDescribeTheFileBesideTheJob) {
  struct Case {
    const char* name;
    Reply reply;
    bool accepted;
  };
  // The length may be off by 100 ms either way from 10,000, so 10,100 and 9,900 pass and 10,101
  // does not. Dropping one digit leaves 63; adding "g" brings the count back to 64, so that only
  // the character is wrong.
  const Case cases[] = {
      {"100 ms longer", {.duration_ms = 10'100}, true},
      {"100 ms shorter", {.duration_ms = 9'900}, true},
      {"101 ms longer", {.duration_ms = 10'101}, false},
      {"63 hexadecimal digits", {.name = "narration-v1-" + kHex64.substr(1) + ".mp4"}, false},
      {"not hexadecimal", {.name = "narration-v1-" + kHex64.substr(1) + "g.mp4"}, false},
      {"another folder", {.folder = scripts.string()}, false},
      {"another width", {.width = 1280}, false},
      {"another size", {.size_delta = 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round is a job of its own and gets a new operation id.
    operation_id = core::Uuid::v4().to_string();
    scripted(c.reply);
    auto prepared = prepare();
    if (c.accepted) {
      EXPECT_TRUE(prepared.has_value()) << prepared.error().message;
    } else {
      ASSERT_FALSE(prepared.has_value());
      EXPECT_EQ(prepared.error().message, kNotOpened);
    }
    // Whatever the verdict, what the helper wrote stays and nothing else does.
    const fs::path written = fs::path(c.reply.folder.empty() ? exports().string() : c.reply.folder) / c.reply.name;
    EXPECT_TRUE(fs::exists(written));
    for (const auto& name : export_names()) EXPECT_TRUE(name.starts_with("narration-v1-")) << name;
    EXPECT_EQ(running_jobs.load(), 0u);
  }
}

TEST_F(NarrationJobs, OnlyTheOfferedStrengthsStartAJob) {
  // The script leaves this file as soon as it starts, so its absence proves that the helper was
  // not run, which the error message alone would not show.
  const fs::path ran = scripts / "ran";
  helper_script("touch '" + ran.string() + "'\nexit 1");
  for (const std::optional<double> strength : {std::optional<double>(0.6), std::optional<double>(0.0), std::optional<double>()}) {
    // The -1 only labels the case without a strength in the trace.
    SCOPED_TRACE(strength.value_or(-1));
    project.narration_audio.reset();
    if (strength) project.narration_audio = types::NarrationAudioSettings{*strength};
    auto prepared = prepare();
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().message, kNotValidSource);
  }
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_TRUE((is_narration_strength(0.25) && is_narration_strength(0.75) && is_narration_strength(1.0)));

  // This strength is offered, so the refusal below can come only from the cancel.
  project.narration_audio = types::NarrationAudioSettings{1.0};
  // The cancel arrives before the job exists. It still succeeds and is remembered for this
  // operation id, so the preparation that follows is refused before the helper starts.
  ASSERT_TRUE(cancel_video_narration(service, session.id(), operation_id).has_value());
  auto cancelled = prepare();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().message, kNotValidSource);
  EXPECT_FALSE(fs::exists(ran));
}

}  // namespace
}  // namespace velmora::editor::narration

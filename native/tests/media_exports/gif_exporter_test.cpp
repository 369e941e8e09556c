// The GIF exporter's file handling over a fake media layer: what it leaves in
// the folder when the written GIF is refused, and that it never replaces a file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "media_exports/gif_exporter.h"
#include "support/media_samples.h"

namespace velmora::native::media_exports {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::TempFolder;
using native::testing::write_file;

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A quarter of a second becomes 25 cs, hence the delays 10, 10 and 5 that FakeReader reports.
// 320×240 is below the 720 limit and is kept. The three fakes must agree on these values, or an
// accepted GIF would no longer match what was planned.
class FakeProbe final : public native::media::MediaProbe {
 public:
  std::expected<native::media::ProbedMedia, native::media::MediaProbeError> probe(const std::string&) const override {
    native::media::ProbedStream video;
    video.kind = native::media::StreamKind::video;
    video.decodable = true;
    video.width = 320;
    video.height = 240;
    return native::media::ProbedMedia{0.25, {video}};
  }
};

// Runs a test's own step with the open temporary file.
class FakeEncoder final : public GifFrameEncoder {
 public:
  // Every test that calls run() must set this first, because calling an empty std::function
  // throws.
  std::function<void(int fd)> write;
  std::expected<gif_policy::FrameSize, protocol::GifExportError> encode(const GifEncodeJob& job, int fd) const override {
    seen_delays = job.delays_cs;
    write(fd);
    return job.size;
  }
  // Mutable because encode is const in the interface, yet the tests need to see the job it was
  // given.
  mutable std::vector<std::int64_t> seen_delays;
};

// Reports a matching read-back whatever the file holds, so refusals in these tests come from the
// file handling and not from the GIF's content.
class FakeReader final : public GifFileReader {
 public:
  std::expected<GifReadBack, protocol::GifExportError> read(const std::string&) const override {
    return GifReadBack{320, 240, {10, 10, 5}, true};
  }
};

class GifExporterFiles : public ::testing::Test {
 public:
  GifExporterFiles() {
    fs::create_directories(exports);
    write_file(source, "not really a video, the probe is fake");
  }

  // Builds the validated request directly and so skips the path checks.
  std::expected<video_edit_models::VideoEditExportPayload, protocol::GifExportError> run() {
    blocking::LocalGifExporter exporter(std::make_shared<FakeProbe>(), encoder, std::make_shared<FakeReader>());
    return exporter.run(ValidatedGifExportRequest{source, output});
  }

  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(exports)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  // These members are initialised from top to bottom, each path from the one above it, and the
  // constructor body then relies on all of them.
  TempFolder root;
  std::string exports = root.file(std::string(kId) + "/exports");
  std::string source = exports + "/render.mp4";
  std::string output = exports + "/out.gif";
  std::shared_ptr<FakeEncoder> encoder = std::make_shared<FakeEncoder>();
};

TEST_F(GifExporterFiles, AGifAcceptedOnReadBackMovesIntoPlaceAlone) {
  encoder->write = [](int fd) { ASSERT_EQ(::write(fd, "GIF89a", 6), 6); };
  const auto payload = run();
  ASSERT_TRUE(payload);
  EXPECT_EQ(encoder->seen_delays, (std::vector<std::int64_t>{10, 10, 5}));
  // 250 is the probed 0.25 s in milliseconds, and 6 is the number of bytes the step wrote.
  EXPECT_EQ(*payload, (video_edit_models::VideoEditExportPayload{output, 250, 320, 240, 6}));
  EXPECT_EQ(folder(), (std::vector<std::string>{"out.gif", "render.mp4"}));
}

TEST_F(GifExporterFiles, AGifOverTheSizeLimitIsRefusedAndRemoved) {
  // 25 MiB is 26,214,400 bytes, so this is one byte too many. Extending the file sets its size
  // without writing that much data.
  encoder->write = [](int fd) { ASSERT_EQ(::ftruncate(fd, 26'214'401), 0); };
  EXPECT_EQ(run(), std::unexpected(protocol::GifExportError::outputTooLarge));
  EXPECT_EQ(folder(), (std::vector<std::string>{"render.mp4"}));
}

TEST_F(GifExporterFiles, AFileAppearingAtTheOutputMeanwhileIsNeverReplaced) {
  // The file appears while encoding is under way, after the export has begun. A check made only at
  // the start would miss it, so the final move itself must refuse to overwrite.
  encoder->write = [this](int fd) {
    ASSERT_EQ(::write(fd, "GIF89a", 6), 6);
    write_file(output, "the user's own file");
  };
  EXPECT_EQ(run(), std::unexpected(protocol::GifExportError::exportFailed));
  EXPECT_EQ(read_file(output), "the user's own file");
  EXPECT_EQ(folder(), (std::vector<std::string>{"out.gif", "render.mp4"}));
}

TEST_F(GifExporterFiles, CleanUpTakesOnlyRegularFilesNamedAfterTheTemporaryWithAHyphen) {
  const std::string temporary = blocking::temporary_output_path(output);
  const std::string name = fs::path(temporary).filename().string();
  // The lengths are the prefix (19), a UUID (36) and the extension (4). The next lines require the
  // UUID's letters to be capitals.
  ASSERT_TRUE(name.starts_with(".velmora-gif-write-") && name.ends_with(".gif") && name.size() == 19 + 36 + 4) << name;
  const std::string id = name.substr(19, 36);
  EXPECT_EQ(id, [&] { std::string u = id; for (char& c : u) c = static_cast<char>(std::toupper(c)); return u; }());
  write_file(temporary, "partial");
  // The name already begins with a dot, so these side files begin with two.
  write_file(exports + "/." + name + "-side", "side");
  write_file(exports + "/." + name + "side", "no hyphen");
  fs::create_directory(exports + "/." + name + "-folder");
  // The link leads to a regular file, so clean-up has to judge the entry itself and not what it
  // points to.
  fs::create_symlink(source, exports + "/." + name + "-link");
  blocking::remove_temporary_artifacts(temporary);
  // A hyphen sorts before a letter, which puts the folder and the link ahead of the name without
  // one.
  EXPECT_EQ(folder(), (std::vector<std::string>{"." + name + "-folder", "." + name + "-link", "." + name + "side",
                                                "render.mp4"}));
  EXPECT_TRUE(fs::exists(source));
}

}  // namespace
}  // namespace velmora::native::media_exports

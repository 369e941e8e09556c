// The GIF frame policy and the export-gif request checks, on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "media_exports/gif_export_policy.h"
#include "media_exports/gif_export_request.h"

namespace velmora::native::media_exports {
namespace {

namespace policy = gif_policy;

struct DelayCase {
  double seconds;
  std::int64_t frames;
  std::int64_t last_cs;
  std::int64_t total_cs;
};

// Frames come every 10 cs, with a started interval counting as a whole frame, and the last delay
// takes what remains. 1.234 s gives 13 frames: twelve make 120 cs, and the last gets 3 of the 123.
// At 1.201 s nothing remains of the 120, so the last is raised to 2 and the total becomes 122.
TEST(GifExportPolicy, DelaysSitOnTheCentisecondGridWithALastRemainderOfAtLeastTwo) {
  const DelayCase cases[] = {
      {2.0, 20, 10, 200},    {15.0, 150, 10, 1500}, {1.234, 13, 3, 123}, {1.201, 13, 2, 122},
      {14.95, 150, 5, 1495}, {0.001, 1, 2, 2},      {0.05, 1, 5, 5},     {0.3, 3, 10, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    ASSERT_EQ(policy::frame_count(c.seconds), c.frames);
    const auto delays = policy::frame_delays_cs(c.seconds);
    ASSERT_TRUE(delays);
    ASSERT_EQ(static_cast<std::int64_t>(delays->size()), c.frames);
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < delays->size(); ++i) EXPECT_EQ((*delays)[i], 10) << i;
    EXPECT_EQ(delays->back(), c.last_cs);
    // The 64-bit start value sets the type in which the sum is kept.
    EXPECT_EQ(std::accumulate(delays->begin(), delays->end(), std::int64_t{0}), c.total_cs);
  }
}

TEST(GifExportPolicy, DurationsOutsideTheLimitFailBothFunctions) {
  // 15.0004 would pass if the duration were first rounded to milliseconds, so the limit has to be
  // applied to the unrounded seconds.
  const double refused[] = {0, -1, 15.0004, 15.0006, 16, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (const double d : refused) {
    SCOPED_TRACE(d);
    EXPECT_EQ(policy::frame_count(d), std::unexpected(protocol::GifExportError::durationLimitExceeded));
    EXPECT_EQ(policy::frame_delays_cs(d).error(), protocol::GifExportError::durationLimitExceeded);
  }
}

TEST(GifExportPolicy, OutputSizeFitsTheLongestSideInto720AndNeverEnlarges) {
  struct Case {
    std::int64_t w, h;
    policy::FrameSize size;
  };
  // The shorter side is rounded to the nearest pixel: 1964 × 720 / 3024 = 467.6 becomes 468. For
  // 3000×1 the result of 0.24 is raised to 1, since a side may not vanish. A 500×300 picture is
  // already small enough and keeps its size.
  const Case cases[] = {{1920, 1080, {720, 405}}, {1080, 1920, {405, 720}}, {3024, 1964, {720, 468}},
                        {500, 300, {500, 300}},   {3000, 1, {720, 1}},      {720, 720, {720, 720}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(policy::output_size(c.w, c.h), c.size);
  }
  EXPECT_EQ(policy::output_size(0, 1080), std::unexpected(protocol::GifExportError::invalidMedia));
  EXPECT_EQ(policy::output_size(1920, -1), std::unexpected(protocol::GifExportError::invalidMedia));
}

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kExports = std::string("/home/u/.local/share/velmora/") + kId + "/exports";

// The parameters put the paths first so that id and preset can have defaults, while the aggregate
// starts with the id. All four are strings, so the compiler would not notice a mix-up in the
// return line.
GifExportRequestDTO request(std::string source, std::string output, std::string id = kId,
                            std::string preset = "balanced") {
  return {std::move(id), std::move(source), std::move(output), std::move(preset)};
}

// The tests create nothing at these paths, so the checks have to pass on the text alone. Accepted
// paths come back unchanged, with their capitals kept.
TEST(GifExportRequest, AcceptsTheRenderBesideItsGifWhateverTheExtensionCase) {
  for (const auto& [source, output] : {std::pair{"/render.mp4", "/out.gif"}, std::pair{"/R.MP4", "/O.GIF"}}) {
    const auto checked = request(kExports + source, kExports + output).validated();
    ASSERT_TRUE(checked) << source;
    EXPECT_EQ(checked->source_path, kExports + source);
    EXPECT_EQ(checked->output_path, kExports + output);
  }
}

TEST(GifExportRequest, RefusesEveryMalformedOrMisplacedPathAndAnyOtherPreset) {
  // The same UUID in capitals, used with the lower-case session id. Extensions match in either
  // case, but the session folder must match exactly.
  const std::string other_session = "/home/u/.local/share/velmora/0F8FAD5B-D9CB-469F-A165-70867728950E/exports";
  // Paths are not normalised before the check: the row with /../exports/ names the very same
  // folder and is still refused, as are a doubled slash, a /./ step and a trailing slash.
  const GifExportRequestDTO cases[] = {
      request(kExports + "/render.mp4", kExports + "/out.gif", "not-a-uuid"),
      request(kExports + "/render.mp4", kExports + "/out.gif", kId, "Balanced"),
      request(kExports + "/render.mp4", kExports + "/out.gif", kId, ""),
      request("render.mp4", kExports + "/out.gif"),
      request(kExports + "/render.mp4", kExports + "/../exports/out.gif"),
      request(kExports + "//render.mp4", kExports + "/out.gif"),
      request(kExports + "/./render.mp4", kExports + "/out.gif"),
      request(kExports + "/render.mp4", kExports + "/out.gif/"),
      request("~/" + std::string(kId) + "/exports/render.mp4", kExports + "/out.gif"),
      request(kExports + "/render.mp4.tmp", kExports + "/out.gif"),
      request(kExports + "/render.mp4", kExports + "/out.png"),
      request(kExports + "/render.mp4", kExports + "/sub/out.gif"),
      request("/home/u/" + std::string(kId) + "/Exports/render.mp4", "/home/u/" + std::string(kId) + "/Exports/o.gif"),
      request(other_session + "/render.mp4", other_session + "/out.gif"),  // folder named in the other case
      request(kExports + "/same.mp4", kExports + "/same.mp4"),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session_id + " " + c.source_path + " -> " + c.output_path + " " + c.preset);
    EXPECT_EQ(c.validated().error(), protocol::GifExportError::invalidRequest);
  }
}

TEST(GifExportRequest, ReadsOnlyFourTextMembers) {
  using core::json::Json;
  // The extra member must be ignored, not rejected.
  const Json whole{{"sessionId", kId}, {"sourcePath", "/a.mp4"}, {"outputPath", "/a.gif"}, {"preset", "balanced"},
                   {"extra", 1}};
  const auto read = GifExportRequestDTO::from_json(whole, "");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->preset, "balanced");
  for (const char* key : {"sessionId", "sourcePath", "outputPath", "preset"}) {
    // Each round starts from a full copy, so exactly one member is absent or of the wrong type
    // when decoding fails.
    Json missing = whole;
    missing.erase(key);
    Json number = whole;
    number[key] = 5;
    EXPECT_FALSE(GifExportRequestDTO::from_json(missing, "")) << key;
    EXPECT_FALSE(GifExportRequestDTO::from_json(number, "")) << key;
  }
}

}  // namespace
}  // namespace velmora::native::media_exports

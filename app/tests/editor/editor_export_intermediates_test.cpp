/*
 * Covers what surrounds a helper export: sweeping up leftovers, encoding a GIF request and judging
 * the helper's reply. The three parts are independent, but each ties its work to one output path:
 * leftovers are matched by its stem, a GIF must lie beside its source render, and a reply must
 * name the output that was asked for.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../history_test_support.h"
#include "editor/helper/export_intermediates.h"
#include "editor/helper/video_exporter.h"
#include "editor_test_support.h"

namespace velmora::editor::helper {
namespace {

namespace fs = std::filesystem;

TEST(ExportIntermediates, RemovesOnlyTheHelpersLeftoversOfItsOutput) {
  history::test_support::TempFolder temp;
  const fs::path output = temp.path() / "1b4e28ba-2fa1-41d2-883f-0016d3cca427.mp4";
  const std::string stem = output.stem();
  // The part after the stem may be any of these spellings of a UUID: dashed, upper case without
  // dashes, or in braces.
  const std::vector<std::string> removed = {
      ".velmora-export-" + stem + "-0f8fad5b-d9cb-469f-a165-70867728950e.mp4",
      ".velmora-export-" + stem + "-0F8FAD5BD9CB469FA16570867728950E.mp4",
      ".velmora-export-" + stem + "-{0f8fad5b-d9cb-469f-a165-70867728950e}.mp4",
  };
  // Each name misses one part of the pattern: the UUID, this output's stem, the prefix or the .mp4
  // extension. Leftovers of another export in the same folder must survive, since that export may
  // still be running.
  const std::vector<std::string> kept = {
      ".velmora-export-" + stem + "-not-a-uuid.mp4",
      ".velmora-export-other-0f8fad5b-d9cb-469f-a165-70867728950e.mp4",
      "0f8fad5b-d9cb-469f-a165-70867728950e.mp4",
      ".velmora-export-" + stem + "-0f8fad5b-d9cb-469f-a165-70867728950e.mov",
  };
  for (const auto& name : removed) std::ofstream(temp.path() / name) << "x";
  for (const auto& name : kept) std::ofstream(temp.path() / name) << "x";
  // The name fits the pattern, but it belongs to a folder, and the sweep by name removes files
  // only.
  const std::string folder_like = ".velmora-export-" + stem + "-7c9e6679-7425-40de-944b-e07fc1f90ae7.mp4";
  fs::create_directories(temp.path() / folder_like);
  // The work folder is known by its exact name and goes with everything in it, hence the nested
  // folder.
  fs::create_directories(temp.path() / (stem + ".audio-work") / "inner");
  { ExportIntermediates armed(output); }
  // By now the guard has been created and destroyed in its own block, so the sweep is complete.
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(temp.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(temp.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(temp.path() / folder_like));
  EXPECT_FALSE(fs::exists(temp.path() / (stem + ".audio-work")));
}

TEST(GifExportRequest, OnlyAGifBesideARenderOfTheSession) {
  const fs::path exports = testing::kFolder / "exports";
  const fs::path source = exports / "r.mp4";
  struct Case {
    const char* name;
    fs::path source;
    fs::path output;
    bool accepted;
  } cases[] = {
      {"beside the render", source, exports / ".velmora-gif-export-a.GIF", true},
      {"another folder", source, testing::kFolder / "a.gif", false},
      {"dot step", exports / "." / "r.mp4", exports / "a.gif", false},
      {"not a gif", source, exports / "a.png", false},
      {"source not an mp4", exports / "r.gif", exports / "a.gif", false},
      {"folder not exports", testing::kFolder / "Exports" / "r.mp4", testing::kFolder / "Exports" / "a.gif", false},
      {"relative", "exports/r.mp4", "exports/a.gif", false},
  };
  // Both paths must be absolute, free of "." steps and in a folder spelled exactly "exports". The
  // extension alone may vary in case, as ".GIF" shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = encode_gif_export_request(testing::kSessionId, c.source, c.output);
    EXPECT_EQ(request.has_value(), c.accepted);
    // Testing the request again avoids reading an empty result when the expectation above has
    // failed. The text is compared whole, so field order and the "balanced" preset are fixed too.
    if (request && c.accepted) {
      EXPECT_EQ(*request, "{\"sessionId\":\"" + std::string(testing::kSessionId) + "\",\"sourcePath\":\"" +
                              c.source.string() + "\",\"outputPath\":\"" + c.output.string() +
                              "\",\"preset\":\"balanced\"}");
    }
  }
  EXPECT_FALSE(encode_gif_export_request("not-a-uuid", source, exports / "a.gif").has_value());
}

TEST(ExportReply, MustSucceedAndNameTheRequestedOutput) {
  const std::string good =
      R"({"schemaVersion":1,"ok":true,"data":{"outputPath":"/r/exports/a.mp4","durationMs":5,"widthPixels":2,"heightPixels":2,"sizeBytes":9},"error":null})";
  // The doubled slash shows that outputs are compared as paths and not as text.
  EXPECT_TRUE(decode_export_helper_result(true, good, "/r/exports//a.mp4").has_value());
  // A well-formed reply does not count when the first argument is false.
  EXPECT_EQ(decode_export_helper_result(false, good, "/r/exports/a.mp4").error(), platform::VideoEditorProviderError::InvalidResponse);
  EXPECT_EQ(decode_export_helper_result(true, good, "/r/exports/b.mp4").error(), platform::VideoEditorProviderError::InvalidResponse);
  // One byte more than 64 KiB. Blanks alone are not valid JSON, so this error also shows that the
  // size is checked before parsing.
  EXPECT_EQ(decode_export_helper_result(true, std::string(65'537, ' '), "/r/exports/a.mp4").error(),
            platform::VideoEditorProviderError::ResponseTooLarge);
}

}  // namespace
}  // namespace velmora::editor::helper

/*
 * Drives the GIF export command against a fake helper, then checks two of its building blocks, the
 * edited-duration sum and the payload check, on their own. The command tests go through one
 * ExportWorld: it supplies the project and the arguments, runs the call, and keeps the helper
 * calls and history events that the tests count afterwards. Each fixture test ends with a sweep
 * for temporary files left among the exports.
 */
#include <gtest/gtest.h>

#include "editor/commands/edited_duration.h"
#include "editor/commands/gif_export.h"
#include "editor_export_support.h"

namespace velmora::editor::testing {
namespace {

const std::string kLimit = "GIF exports are limited to 15 seconds, 720 pixels, 10 FPS, 150 frames, and 25 MiB.";

struct GifExport : ::testing::Test {
  // No ".velmora-gif-export-" file may outlive a command.
  void TearDown() override {
    // The sweep also runs after refused and failed exports, so their cleanup is covered without
    // tests of its own.
    for (const auto& name : w.exports_entries()) EXPECT_FALSE(name.starts_with(".velmora-gif-export-")) << name;
  }
  // 15 s of output from 7.5 s of source, and `extra_ms` more at normal speed.
  types::VideoEditProject slowed(std::uint64_t extra_ms) const {
    auto p = w.project();
    // 7,500 ms at rate 0.5 play for 7,500 / 0.5 = 15,000 ms. The second clip plays at rate 1 and
    // adds its own length, so slowed(1) comes to 15,001 ms.
    p.clips[0] = types::VideoEditClip{"c1", 0, 7'500, 0.5, 1.0, {}};
    if (extra_ms > 0) p.clips.push_back(types::VideoEditClip{"c2", 7'500, 7'500 + extra_ms, 1.0, 1.0, {}});
    return p;
  }
  ExportWorld w;
};

TEST_F(GifExport, ConvertsTheRenderAndReusesItTheSecondTime) {
  for (const char* name : {"a.gif", "b.GIF"}) {
    SCOPED_TRACE(name);
    auto answer = w.call("export_video_project_gif", w.export_args(w.project(), w.out / name));
    ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
    EXPECT_EQ(answer.reply.value, "complete");
    EXPECT_EQ(read_text(w.out / name).substr(0, 6), "GIF89a");
    EXPECT_EQ(delivery_testing::mode_of(w.out / name), 0600u);
  }
  // Two exports of the same project need one render and two conversions: the second call takes the
  // stored render and only converts it again.
  EXPECT_EQ(w.calls_of("export-edit"), 1u);
  EXPECT_EQ(w.calls_of("export-gif"), 2u);
  EXPECT_EQ(w.history_events(), (std::vector<std::string>{"history-updated:null", "history-updated:null"}));
  auto items = w.world.library->all_items();
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].width_pixels, 320u);
}

TEST_F(GifExport, TheEditedDurationLimitHoldsBeforeAnythingIsSaved) {
  auto over = w.call("export_video_project_gif", w.export_args(slowed(1), w.out / "x.gif"));
  EXPECT_EQ(error_message(over), kLimit);
  EXPECT_TRUE(w.helper_calls().empty());
  // The refusal comes before the project is written and before a helper starts, so an export over
  // the limit leaves no trace in the session.
  EXPECT_FALSE(fs::exists(w.session.folder() / "edit-project.json"));

  // Exactly 15,000 ms passes, so the limit is inclusive.
  auto at_limit = w.call("export_video_project_gif", w.export_args(slowed(0), w.out / "x.gif"));
  ASSERT_TRUE(at_limit.reply.ok) << at_limit.reply.value.dump();
}

TEST_F(GifExport, RepliesOutsideTheLimitsOrWithoutASignatureReachNoDestination) {
  struct Case {
    const char* name;
    const char* helper;
  } cases[] = {
      {"721 pixels wide", "VELMORA_FAKE_EXPORT_WIDTH=721"},
      {"721 pixels high", "VELMORA_FAKE_EXPORT_HEIGHT=721"},
      {"15,001 ms", "VELMORA_FAKE_EXPORT_DURATION_MS=15001"},
      {"no GIF signature", "VELMORA_FAKE_EXPORT_SCENARIO=not-gif"},
  };
  // The project itself is within the limits, as the first test shows. Only the helper's answer
  // breaks one, so the command has to check the finished file and not just the request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.use_helper(c.helper);
    auto answer = w.call("export_video_project_gif", w.export_args(w.project(), w.out / "x.gif"));
    EXPECT_EQ(error_message(answer), kExportFailed);
    EXPECT_TRUE(w.out_entries().empty());
  }
  EXPECT_TRUE(w.history_events().empty());
}

TEST_F(GifExport, RefusesDestinationsThatAreNotPlainGifPaths) {
  // The first two paths do lead into the output folder, but through a "." or ".." part. They are
  // refused for how they are written, not for where they end.
  for (const fs::path& destination : {w.out / "." / "x.gif", w.out / ".." / "out" / "x.gif", w.out / "x.png"}) {
    SCOPED_TRACE(destination.string());
    EXPECT_EQ(error_message(w.call("export_video_project_gif", w.export_args(w.project(), destination))), kExportFailed);
  }
  EXPECT_TRUE(w.helper_calls().empty());
}

TEST(EditedDuration, SumsRoundedClipLengths) {
  struct Case {
    const char* name;
    std::vector<types::VideoEditClip> clips;
    // An empty list is a valid 0, while nullopt says that no duration can be given.
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"no clips", {}, 0},
      {"rate 2 over 30 s", {{"a", 0, 30'000, 2.0, 1.0, {}}}, 15'000},
      {"halves away from zero", {{"a", 0, 1, 2.0, 1.0, {}}, {"b", 0, 3, 2.0, 1.0, {}}}, 3},
      {"ends before it starts", {{"a", 10, 5, 1.0, 1.0, {}}}, std::nullopt},
      {"empty clip", {{"a", 5, 5, 1.0, 1.0, {}}}, std::nullopt},
      {"overflow", {{"a", 0, 1ull << 62, 0.25, 1.0, {}}, {"b", 0, 1ull << 62, 0.25, 1.0, {}}}, std::nullopt},
  };
  // Rounding happens per clip, before the sum: 1 / 2 = 0.5 gives 1 and 3 / 2 = 1.5 gives 2, so 3
  // in all, where rounding the sum 2.0 would give 2. In the overflow case one clip alone is 2^62 /
  // 0.25 = 2^64 ms, one more than 64 bits can hold.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = minimal_project();
    p.clips = c.clips;
    EXPECT_EQ(commands::edited_duration_ms(p), c.expected);
  }
}

TEST(GifPayload, NeedsTheNamedFileOfTheAnnouncedSizeWithASignature) {
  history::test_support::TempFolder temp;
  const fs::path gif = temp.path() / "a.gif";
  // Rewrites the file with `bytes` and tells whether a reply announcing `size` and `width` for it
  // is accepted.
  const auto with = [&](const std::string& bytes, std::uint64_t size, std::uint32_t width = 720) {
    std::ofstream(gif, std::ios::binary | std::ios::trunc) << bytes;
    return commands::blocking::validate_gif_payload({gif.string(), 15'000, width, 720, size}, gif).has_value();
  };
  EXPECT_TRUE(with("GIF87a;", 7));
  EXPECT_TRUE(with("GIF89a;", 7));
  // The announced size is right here, but five bytes are too few for the six-byte signature.
  EXPECT_FALSE(with("GIF89", 5));
  EXPECT_FALSE(with("PNG89a;", 7));
  EXPECT_FALSE(with("GIF89a;", 8));
  EXPECT_FALSE(with("GIF89a;", 7, 721));
  // The file still holds seven good bytes from the line above, so only the other path in the reply
  // can cause this refusal.
  EXPECT_FALSE(commands::blocking::validate_gif_payload({(temp.path() / "b.gif").string(), 1, 1, 1, 7}, gif));
}

}  // namespace
}  // namespace velmora::editor::testing

/*
 * Tests the store that remembers the last region capture, together with the display it was made
 * on, as one JSON document. Recording checks the region against its display and replaces the file
 * through a temporary name; loading reads it back or starts with no region; resolving compares the
 * remembered display with those connected now and returns either a request to repeat or the reason
 * it cannot. The tests use scratch folders of their own, so they do not depend on each other's
 * order.
 */
#include "capture/recent_region.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "capture_test_support.h"
#include "session/session_test_support.h"

namespace velmora::capture::recent_region {
namespace {

namespace fs = std::filesystem;
using platform::types::CaptureKind;
using session::testing::ScratchFolder;
using testing::display;
using testing::region;

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 1440 by 900 points at scale 2, which is recorded as 2880 by 1800 pixels.
const DisplayInfo kRetina = display("D", {0, 0, 1440, 900}, 2);

// The scratch folder must be declared before the path, whose initializer uses it. The "config"
// folder does not exist at first; loading creates it. load() unwraps the result, so it suits only
// tests in which loading must succeed.
struct Folder {
  ScratchFolder scratch;
  fs::path file = scratch.path() / "config" / "recent-region.json";
  RecentRegionStore load() { return RecentRegionStore::load(file).value(); }
};

TEST(RecentRegionStore, RecordsOneCompactLineWithItsKeysInOrder) {
  Folder folder;
  auto store = folder.load();
  EXPECT_TRUE(fs::is_directory(folder.file.parent_path()));
  ASSERT_TRUE(store.record_for_display(region("D", {10.5, 20, 300, 200}), kRetina));
  // The whole text is compared, so key order, number format and the final line feed are part of
  // the file format. The values 20 and 0 must be written without a fraction.
  EXPECT_EQ(read_text(folder.file),
            R"({"schemaVersion":1,"display":{"id":"D","framePoints":{"x":0,"y":0,"width":1440,"height":900},)"
            R"("scaleFactor":2,"pixelSize":{"width":2880,"height":1800},"isPrimary":false},)"
            R"("rectPoints":{"x":10.5,"y":20,"width":300,"height":200}})"
            "\n");
  EXPECT_FALSE(fs::exists(folder.scratch.path() / "config" / "recent-region.json.tmp"));
  auto reloaded = folder.load();
  EXPECT_EQ(reloaded.current(), store.current());
}

// A region that does not qualify is no error: the call succeeds, but neither memory nor disk
// changes. The first case ends exactly on the display's corner, 1140 + 300 = 1440 and 600 + 300 =
// 900, and 0.00001 more is already too far.
TEST(RecentRegionStore, RecordsOnlyValidRegionsOnTheirDisplay) {
  struct Case {
    const char* name;
    CaptureRequest request;
    bool recorded;
  };
  const Case cases[] = {
      {"touching the right and bottom edges", region("D", {1140, 600, 300, 300}), true},
      {"past the right edge by 0.00001", region("D", {1140.00001, 600, 300, 300}), false},
      {"past the bottom edge by 0.00001", region("D", {1140, 600.00001, 300, 300}), false},
      {"zero width", region("D", {10, 10, 0, 10}), false},
      {"another display", region("E", {10, 10, 10, 10}), false},
      {"a window capture", {CaptureKind::window, "D", "w1", {10, 10, 10, 10}}, false},
      {"a display capture", {CaptureKind::display, "D", std::nullopt, {0, 0, 1440, 900}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    auto store = folder.load();
    EXPECT_TRUE(store.record_for_display(c.request, kRetina));
    EXPECT_EQ(store.current().has_value(), c.recorded);
    EXPECT_EQ(fs::exists(folder.file), c.recorded);
  }
}

// A region whose display is not in the context is passed over in the same quiet way, leaving the
// store without a region.
TEST(RecentRegionStore, RecordFindsTheDisplayInTheContext) {
  Folder folder;
  auto store = folder.load();
  CaptureContextPayload context;
  context.displays = {kRetina};
  EXPECT_TRUE(store.record(region("E", {1, 1, 5, 5}), context));
  EXPECT_FALSE(store.current());
  EXPECT_TRUE(store.record(region("D", {1, 1, 5, 5}), context));
  EXPECT_EQ(store.current()->rect_points, (Rect{1, 1, 5, 5}));
}

TEST(RecentRegionStore, LoadIgnoresDocumentsItCannotUseAndLeavesThemAlone) {
  const std::string good =
      R"({"schemaVersion":1,"display":{"id":"D","framePoints":{"x":0,"y":0,"width":1440,"height":900},)"
      R"("scaleFactor":2,"pixelSize":{"width":2880,"height":1800},"isPrimary":false},)"
      R"("rectPoints":{"x":1,"y":1,"width":5,"height":5}})";
  // Replaces the first occurrence only, and the searched text must be present, since replace
  // throws on npos. The pattern for width 5 finds the region and not the display, whose widths are
  // 1440 and 2880.
  auto with = [&](std::string from, std::string to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool loads;
  };
  // Reading is strict: an extra or repeated key, another version or a region that no longer fits
  // makes the whole document unusable. X 1500 lies beyond the 1440 point width.
  const Case cases[] = {
      {"valid", good, true},
      {"an additional key", with(R"("schemaVersion":1,)", R"("schemaVersion":1,"extra":true,)"), false},
      {"schema version 2", with(R"("schemaVersion":1)", R"("schemaVersion":2)"), false},
      {"a repeated key", with(R"("schemaVersion":1)", R"("schemaVersion":1,"schemaVersion":1)"), false},
      {"width 0", with(R"("width":5)", R"("width":0)"), false},
      {"region outside its display", with(R"("x":1,"y":1)", R"("x":1500,"y":1)"), false},
      {"not JSON", "{", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    fs::create_directories(folder.file.parent_path());
    std::ofstream(folder.file, std::ios::binary) << c.text;
    auto store = folder.load();
    EXPECT_EQ(store.current().has_value(), c.loads);
    // A rejected document stays on disk byte for byte; loading neither repairs nor deletes it.
    EXPECT_EQ(read_text(folder.file), c.text);
    if (!c.loads) {
      EXPECT_EQ(std::get<RepeatIssue>(store.resolve({.displays = {kRetina}}).value()), RepeatIssue::missing);
    }
  }
}

// Unusable content counts as no region, but the file system can make loading fail. Here a plain
// file stands where the folder should be, a folder stands where the document should be, and a bare
// file name has no parent folder. Folders that do not exist yet are no failure.
TEST(RecentRegionStore, LoadFailsOnlyForTheFolderOrARead) {
  ScratchFolder scratch;
  session::testing::touch(scratch.path() / "file");
  fs::create_directories(scratch.path() / "dir" / "recent-region.json");
  EXPECT_EQ(RecentRegionStore::load(scratch.path() / "file" / "recent-region.json").error(),
            RecentRegionError::Filesystem);
  EXPECT_EQ(RecentRegionStore::load(scratch.path() / "dir" / "recent-region.json").error(),
            RecentRegionError::Filesystem);
  EXPECT_EQ(RecentRegionStore::load("recent-region.json").error(), RecentRegionError::Filesystem);
  EXPECT_FALSE(RecentRegionStore::load(scratch.path() / "a" / "b" / "recent-region.json")->current());
}

TEST(RecentRegionStore, AFailedWriteKeepsThePreviousRegion) {
  Folder folder;
  auto store = folder.load();
  ASSERT_TRUE(store.record_for_display(region("D", {1, 1, 5, 5}), kRetina));
  // The temporary name taken by a folder makes the write fail before the rename.
  fs::create_directory(folder.scratch.path() / "config" / "recent-region.json.tmp");
  EXPECT_EQ(store.record_for_display(region("D", {2, 2, 5, 5}), kRetina).error(), RecentRegionError::Filesystem);
  // Memory must change only after the write has succeeded; otherwise the store would offer a
  // region that is gone after the next load.
  EXPECT_EQ(store.current()->rect_points, (Rect{1, 1, 5, 5}));
  EXPECT_EQ(folder.load().current()->rect_points, (Rect{1, 1, 5, 5}));
}

// Eight threads record five regions each, with x taken from the thread and y from the round, so
// the 40 regions all differ. Whichever comes last, file and memory must hold the same one, which
// requires both to be updated in the same order.
TEST(RecentRegionStore, OverlappingRecordingsLeaveOneCompleteDocument) {
  Folder folder;
  auto store = folder.load();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads are
    // running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) (void)store.record_for_display(region("D", {double(t), double(i), 100, 50}), kRetina);
    });
  }
  for (auto& t : threads) t.join();
  auto on_disk = core::json::read_document<RecentRegion>(read_text(folder.file));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, store.current().value());
}

TEST(RecentRegionStore, ResolveChecksInOrder) {
  // Copies the display and edits one field, so each case differs from the recorded display in a
  // single respect.
  auto moved = [](auto edit) {
    auto d = kRetina;
    edit(d);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    std::optional<RepeatIssue> issue;
  };
  const Case cases[] = {
      {"unchanged", {display("E", {1440, 0, 100, 100}, 1), kRetina}, std::nullopt},
      {"disconnected", {display("E", {1440, 0, 100, 100}, 1)}, RepeatIssue::display_disconnected},
      {"scale 2 to 1 with the same frame", {moved([](auto& d) { d.scale_factor = 1; })}, RepeatIssue::display_changed},
      {"pixel size", {moved([](auto& d) { d.pixel_size.width = 2000; })}, RepeatIssue::display_changed},
      {"moved within the tolerance", {moved([](auto& d) { d.frame_points.x = 0.0000003; })}, std::nullopt},
      {"moved beyond the tolerance", {moved([](auto& d) { d.frame_points.y = 0.000002; })},
       RepeatIssue::display_changed},
      // The region touched the left edge; the display moved right within the
      // tolerance, and the region now lies outside it by more than the tolerance.
      {"region now outside", {moved([](auto& d) { d.frame_points.x = 0.00000099; })}, RepeatIssue::region_invalid},
  };
  // The region starts at x -0.0000005, just left of the display but near enough to be recorded.
  // With the display at 0.00000099 the move alone is tolerated, yet the gap grows to 0.00000149
  // and the region is refused. That outcome is reached only after the display checks have passed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    auto store = folder.load();
    // Before anything is recorded the answer is "missing", even for a display that is absent or
    // changed, so that check comes first.
    EXPECT_EQ(std::get<RepeatIssue>(store.resolve({.displays = c.displays}).value()), RepeatIssue::missing);
    ASSERT_TRUE(store.record_for_display(region("D", {-0.0000005, 100, 300, 200}), kRetina));
    auto resolved = store.resolve({.displays = c.displays}).value();
    if (c.issue) {
      EXPECT_EQ(std::get<RepeatIssue>(resolved), *c.issue);
    } else {
      // The region comes back as it was recorded, neither shifted with the display nor clamped to
      // its edge.
      EXPECT_EQ(std::get<CaptureRequest>(resolved), region("D", {-0.0000005, 100, 300, 200}));
    }
  }
}

}  // namespace
}  // namespace velmora::capture::recent_region

/*
 * Tests the export of several versions of one video project into a new folder, one numbered file
 * per version, and the naming of those files. Tests that look at progress or the exact outcome run
 * the export coroutine directly through run(), while the refusal and matching tests send the
 * bridge command and see only its reply. Both routes use the fixture's operation id, which is also
 * the id a cancel has to name.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <mutex>

#include "editor/versions/version_file_name.h"
#include "editor/versions/versions_export.h"
#include "editor_export_support.h"

namespace velmora::editor::testing {
namespace {

struct VersionsExport : ::testing::Test {
  VersionsExport() { w.store(w.project_with_versions({"A", "B"})); }
  Json args(const types::VideoEditProject& p, const fs::path& destination) {
    Json a = w.export_args(p, destination, operation);
    a["onProgress"] = Json{{"__channel", 1}};
    return a;
  }
  // The job itself, with its progress kept; the bridge only forwards both.
  std::expected<commands::ExportOutcome, commands::CommandError> run(const types::VideoEditProject& p,
                                                                     const fs::path& destination) {
    // The coroutine makes no headway until io.run() drives it on the calling thread, so run() has
    // to come before done.get(); the other order would wait forever.
    asio::io_context io;
    // Steps are appended and not cleared, so an exact comparison with progress() holds for one
    // run() per fixture.
    auto sink = [this](std::uint64_t completed, std::uint64_t total) {
      std::lock_guard lock(mutex);
      steps.push_back({completed, total});
    };
    auto done = asio::co_spawn(io, versions::export_video_versions(w.context(), w.session.id(), operation, p,
                                                                   destination, sink),
                               asio::use_future);
    io.run();
    return done.get();
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress() {
    std::lock_guard lock(mutex);
    return steps;
  }
  using Steps = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

  std::mutex mutex;
  Steps steps;  // guarded by mutex

  ExportWorld w;
  std::string operation = core::Uuid::v4().to_string();
};

TEST_F(VersionsExport, RendersEachVersionIntoAPrivateFolder) {
  // The second name has no usable character and falls back to "Video"; the third loses its colon
  // and slash but keeps the space.
  auto answer = run(w.project_with_versions({"Square", "***", "Story: 9/16"}), w.out / "all");
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->value, commands::ExportOutcome::complete);
  EXPECT_EQ(progress(), (Steps{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(w.out / "all")) files.push_back(e.path().filename());
  // Directory iteration has no fixed order. The two-digit prefix makes the sorted order the order
  // of the versions.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"01-Square.mp4", "02-Video.mp4", "03-Story 916.mp4"}));
  EXPECT_EQ(delivery_testing::mode_of(w.out / "all"), 0700u);
  EXPECT_EQ(w.out_entries(), (std::vector<std::string>{"all"}));
  EXPECT_TRUE(w.exports_entries().empty());
  // A single export keeps its render on record in this file; a versions export must not touch that
  // record.
  EXPECT_FALSE(fs::exists(w.session.folder() / "last-render.json"));
  // Three files are added to the library, but the history is announced once for the whole job.
  EXPECT_EQ(w.history_events(), (std::vector<std::string>{"history-updated:null"}));
  auto items = w.world.library->all_items();
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->size(), 3u);
}

TEST_F(VersionsExport, RefusalsCreateNothing) {
  const auto versions = w.project_with_versions({"A", "B"});
  fs::create_directories(w.out / "taken");
  // This folder lies outside the output folder, so a write that followed the link would show up
  // here and not in out_entries().
  fs::create_directories(w.world.temp.path() / "real");
  fs::create_symlink(w.world.temp.path() / "real", w.out / "linked");
  struct Case {
    const char* name;
    types::VideoEditProject project;
    fs::path destination;
  } cases[] = {
      {"one version", w.project_with_versions({"A"}), w.out / "new"},
      {"existing destination", versions, w.out / "taken"},
      {"relative", versions, "new"},
      {"parent step", versions, w.out / ".." / "out" / "new"},
      {"parent is a link", versions, w.out / "linked" / "new"},
      {"inside the data folder", versions, w.session.folder() / "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_message(w.call("export_video_versions", args(c.project, c.destination))), kExportFailed);
  }
  EXPECT_TRUE(w.helper_calls().empty());
  EXPECT_EQ(w.out_entries(), (std::vector<std::string>{"linked", "taken"}));
  EXPECT_TRUE(fs::is_empty(w.world.temp.path() / "real"));
  EXPECT_FALSE(fs::exists(w.session.folder() / "new"));
}

TEST_F(VersionsExport, ACancelDuringTheSecondRenderLeavesNothing) {
  // The helper stops in the second of three renders, so one version is finished when the cancel
  // arrives and the last step stays at {1, 3}.
  w.use_helper("VELMORA_FAKE_EXPORT_HANG_AT=2");
  // run() blocks its thread until the job ends, so it needs one of its own while the test sends
  // the cancel.
  auto running = std::async(std::launch::async, [&] { return run(w.project_with_versions({"A", "B", "C"}), w.out / "all"); });
  ASSERT_TRUE(w.helper_waits());
  ASSERT_TRUE(w.call("cancel_video_versions", Json{{"sessionId", w.session.id()}, {"operationId", operation}}).reply.ok);
  auto answer = running.get();
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // The job reports a cancel as an outcome with a value, not as an error.
  EXPECT_EQ(answer->value, commands::ExportOutcome::cancelled);
  EXPECT_EQ(progress(), (Steps{{0, 3}, {1, 3}}));
  EXPECT_TRUE(w.out_entries().empty());
  EXPECT_TRUE(w.exports_entries().empty());
  EXPECT_EQ(w.world.state->video_editor.running_jobs.load(), 0u);
}

TEST_F(VersionsExport, EachRenderMustMatchItsVersion) {
  // A render may differ from its version by 100 ms at most, in either direction: 100 passes, 101
  // and -101 do not. The width has no such margin.
  struct Case {
    const char* helper;
    bool accepted;
  } cases[] = {
      {"VELMORA_FAKE_EXPORT_DELTA_MS=100", true},
      {"VELMORA_FAKE_EXPORT_DELTA_MS=101", false},
      {"VELMORA_FAKE_EXPORT_DELTA_MS=-101", false},
      {"VELMORA_FAKE_EXPORT_WIDTH=1918", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper);
    w.use_helper(c.helper);
    operation = core::Uuid::v4().to_string();
    // The accepted first case leaves the folder behind, and an existing destination is refused, so
    // later cases would otherwise fail for the wrong reason.
    fs::remove_all(w.out / "all");
    auto answer = w.call("export_video_versions", args(w.project_with_versions({"A", "B"}), w.out / "all"));
    EXPECT_EQ(answer.reply.ok, c.accepted) << answer.reply.value.dump();
    if (!c.accepted) {
      EXPECT_EQ(error_message(answer), kExportFailed);
      EXPECT_TRUE(w.out_entries().empty());
    }
    EXPECT_TRUE(w.exports_entries().empty());
  }
}

TEST(VersionFileName, KeepsLettersDigitsSpacesDashesAndUnderscores) {
  // The position is padded to two digits, and spaces at the ends are trimmed: "  ../etc/passwd  "
  // loses its dots, slashes and outer spaces and becomes "etcpasswd". Letters and digits of other
  // scripts stay, while control characters and the stray byte 0xff, which is not valid UTF-8, are
  // dropped.
  struct Case {
    std::size_t position;
    std::string name;
    std::string expected;
  } cases[] = {
      {1, "Square", "01-Square.mp4"},
      {2, "***", "02-Video.mp4"},
      {3, "Story: 9/16", "03-Story 916.mp4"},
      {4, "  ../etc/passwd  ", "04-etcpasswd.mp4"},
      {5, "Vídeo 縦 ٣", "05-Vídeo 縦 ٣.mp4"},
      {6, "a_b-c\tx\n", "06-a_b-cx.mp4"},
      {12, " ", "12-Video.mp4"},
      {7, std::string("ok\xff", 3), "07-ok.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(versions::version_file_name(c.position, c.name), c.expected);
  }
}

}  // namespace
}  // namespace velmora::editor::testing

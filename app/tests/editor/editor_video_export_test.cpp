/*
 * Tests the commands that export, share and copy a single edited video, and the cancel that can
 * stop an export, by calling them the way the bridge does. A call has its identifiers and
 * destination checked, waits for the export lock, saves the project, has the helper render it if
 * no stored render fits, and then delivers a copy and records it in the history. The tests follow
 * that path by counting helper calls and by looking at what is left in the output, session and
 * exports folders. The last test covers the file name proposed for an export.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "editor/commands/default_export_name.h"
#include "editor_export_support.h"

namespace velmora::editor::testing {
namespace {

struct VideoExport : ::testing::Test {
  ExportWorld w;
};

TEST_F(VideoExport, AnUnchangedProjectIsRenderedOnceAndEachCopyIsRecorded) {
  auto first = w.call("export_video_project", w.export_args(w.project(), w.out / "first.mp4"));
  ASSERT_TRUE(first.reply.ok) << first.reply.value.dump();
  EXPECT_EQ(first.reply.value, "complete");
  // The project is the same as before, so the stored render is copied again without a second
  // helper run. The extension is accepted in capitals.
  auto second = w.call("export_video_project", w.export_args(w.project(), w.out / "second.MP4"));
  ASSERT_TRUE(second.reply.ok) << second.reply.value.dump();

  EXPECT_EQ(w.calls_of("export-edit"), 1u);
  auto render = w.editor->edit_store().load_render(w.session.id());
  ASSERT_TRUE(render.has_value());
  EXPECT_EQ(render->project_revision, 1u);
  EXPECT_EQ(render->duration_ms, 10'000u);
  // Both deliveries are compared byte for byte with the stored render, which shows that they are
  // copies of it and that it was not moved away.
  const std::string rendered = read_text(render->path.value);
  EXPECT_FALSE(rendered.empty());
  for (const char* name : {"first.mp4", "second.MP4"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_text(w.out / name), rendered);
    EXPECT_EQ(delivery_testing::mode_of(w.out / name), 0600u);
  }
  EXPECT_EQ(w.history_events(), (std::vector<std::string>{"history-updated:null", "history-updated:null"}));
  auto items = w.world.library->all_items();
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 2u);
  for (const auto& item : *items) {
    EXPECT_EQ(item.kind, history::types::HistoryKind::video_export);
    EXPECT_EQ(item.source_session_id, w.session.id());
  }
  EXPECT_EQ(w.world.state->video_editor.running_jobs.load(), 0u);
  // Counts the export metrics that carry a throughput. The second export adds one too, although it
  // rendered nothing.
  std::size_t with_throughput = 0;
  for (const auto& event : w.world.state->metrics.events())
    with_throughput += event.operation == bridge::MetricOperation::editor_export && event.throughput_milli.has_value();
  EXPECT_EQ(with_throughput, 2u);

  // A new revision renders again and its render replaces the old one, which
  // nothing names any more.
  auto edited = w.project(2);
  // The clip now ends at 8,000 ms, so the stored render no longer matches the project. Writing to
  // first.mp4 again also shows that an existing regular file may be replaced.
  edited.clips[0].source_end_ms = 8'000;
  ASSERT_TRUE(w.call("export_video_project", w.export_args(edited, w.out / "first.mp4")).reply.ok);
  EXPECT_EQ(w.calls_of("export-edit"), 2u);
  auto newer = w.editor->edit_store().load_render(w.session.id());
  ASSERT_TRUE(newer.has_value());
  EXPECT_FALSE(fs::exists(render->path.value));
  EXPECT_EQ(w.exports_entries(), (std::vector<std::string>{newer->path.value.filename()}));
}

TEST_F(VideoExport, AHistoryThatCannotRecordStillCompletesTheExport) {
  // With no history installed the record cannot be written. The video is already delivered, so the
  // reply stays "complete" and the failure is told only through the event.
  w.world.state->history.install(nullptr);
  auto answer = w.call("export_video_project", w.export_args(w.project(), w.out / "x.mp4"));
  ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  EXPECT_EQ(answer.reply.value, "complete");
  EXPECT_TRUE(fs::exists(w.out / "x.mp4"));
  EXPECT_EQ(w.history_events(), (std::vector<std::string>{"history-write-failed:null"}));
}

TEST_F(VideoExport, RefusedDestinationsWriteAndSaveNothing) {
  fs::create_directories(w.out / "folder.mp4");
  // The link points to a file that does not exist. If the export followed it, target.mp4 would
  // appear in the listing below.
  fs::create_symlink(w.out / "target.mp4", w.out / "link.mp4");
  // The name ".mp4" counts as a stem without an extension in std::filesystem. The string with the
  // NUL is built with its length of 8, because without it the constructor would stop after "/a"
  // and the case would test another path.
  struct Case {
    const char* name;
    fs::path destination;
  } cases[] = {
      {"mov", w.out / "x.mov"},
      {"parent step", w.out / ".." / "out" / "x.mp4"},
      {"missing folder", w.out / "none" / "x.mp4"},
      {"existing folder", w.out / "folder.mp4"},
      {"symbolic link", w.out / "link.mp4"},
      {"relative", "x.mp4"},
      {"no name", w.out / ".mp4"},
      {"interior NUL", fs::path(w.out.string() + std::string("/a\0b.mp4", 8))},
      {"session folder", w.session.folder() / "recording.mp4"},
      {"data folder", w.session.recordings().parent_path() / "x.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = w.call("export_video_project", w.export_args(w.project(), c.destination));
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_EQ(error_message(answer), kExportFailed);
  }
  EXPECT_TRUE(w.helper_calls().empty());
  // The destination is checked before the project is saved, so a refused export leaves no saved
  // edit.
  EXPECT_FALSE(fs::exists(w.session.folder() / "edit-project.json"));
  EXPECT_EQ(w.out_entries(), (std::vector<std::string>{"folder.mp4", "link.mp4"}));
  // An MP4 file starts with a four-byte box size followed by the type "ftyp", so bytes 4 to 7 show
  // that the recording was not overwritten.
  EXPECT_EQ(read_text(w.session.folder() / "recording.mp4").substr(4, 4), "ftyp");
}

TEST_F(VideoExport, AFailedRenderLeavesNoFileAndNoRecord) {
  w.use_helper("VELMORA_FAKE_EXPORT_SCENARIO=fail");
  auto answer = w.call("export_video_project", w.export_args(w.project(), w.out / "x.mp4"));
  EXPECT_EQ(error_message(answer), kExportFailed);
  EXPECT_TRUE(w.out_entries().empty());
  EXPECT_TRUE(w.exports_entries().empty());
  // The render is put on record only once it has succeeded; a record left here would name a file
  // that does not exist.
  EXPECT_FALSE(fs::exists(w.session.folder() / "last-render.json"));
  EXPECT_TRUE(w.history_events().empty());
}

TEST_F(VideoExport, ACancelDuringTheRenderWritesNothing) {
  // A finished export comes first, so that there is a stored render and a record which the
  // cancelled one could damage.
  auto kept = w.call("export_video_project", w.export_args(w.project(), w.out / "kept.mp4"));
  ASSERT_TRUE(kept.reply.ok) << kept.reply.value.dump();
  const std::string record = read_text(w.session.folder() / "last-render.json");
  w.use_helper("VELMORA_FAKE_EXPORT_SCENARIO=hang");
  const std::string operation = core::Uuid::v4().to_string();
  auto edited = w.project(2);
  // Without a change the export would reuse the stored render, and the hanging helper would never
  // start.
  edited.clips[0].source_end_ms = 9'000;
  auto running = std::async(std::launch::async, [&] {
    return w.call("export_video_project", w.export_args(edited, w.out / "x.mp4", operation));
  });
  // The cancel must come while the helper is at work; sent earlier, it would test the wait before
  // the render instead.
  ASSERT_TRUE(w.helper_waits());
  auto cancel = w.call("cancel_video_versions", Json{{"sessionId", w.session.id()}, {"operationId", operation}});
  EXPECT_TRUE(cancel.reply.ok) << cancel.reply.value.dump();
  auto answer = running.get();
  // A cancel during the render is answered as an error, unlike one that arrives while the job
  // still waits for the lock, which gets an ok reply with "cancelled".
  EXPECT_EQ(error_message(answer), kExportCancelled);
  EXPECT_FALSE(fs::exists(w.out / "x.mp4"));
  EXPECT_EQ(read_text(w.session.folder() / "last-render.json"), record);
  EXPECT_EQ(w.exports_entries().size(), 1u);  // the first render alone
  EXPECT_EQ(w.world.state->video_editor.running_jobs.load(), 0u);
}

TEST_F(VideoExport, ACancelWhileAnotherJobHoldsTheLockEndsAsCancelled) {
  // The lock is held until the test ends, so the export cannot get past it and its answer must
  // come from the cancel alone.
  auto held = w.editor->export_lock()->try_lock();
  ASSERT_TRUE(held.has_value());
  const std::string operation = core::Uuid::v4().to_string();
  auto waiting = std::async(std::launch::async, [&] {
    return w.call("export_video_project", w.export_args(w.project(), w.out / "x.mp4", operation));
  });
  // The helper is not started while the lock is held, so the job counter is the sign that the
  // export is under way. The loop gives up after 3,000 rounds of 5 ms, about 15 seconds.
  for (int i = 0; i < 3000 && w.world.state->video_editor.running_jobs.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(w.call("cancel_video_versions", Json{{"sessionId", w.session.id()}, {"operationId", operation}}).reply.ok);
  auto answer = waiting.get();
  ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  EXPECT_EQ(answer.reply.value, "cancelled");
  // The project is saved and rendered only under the lock, so a job that never got it leaves
  // neither trace.
  EXPECT_TRUE(w.helper_calls().empty());
  EXPECT_FALSE(fs::exists(w.session.folder() / "edit-project.json"));
}

TEST_F(VideoExport, IdentifiersAreCheckedBeforeAnythingRuns) {
  // Each case spoils one identifier and keeps the other valid, so that each check is shown to work
  // alone. The cancel command applies the same checks as the export.
  struct Case {
    const char* name;
    std::string session;
    std::string operation;
  } cases[] = {
      {"operation not a UUID", w.session.id(), "op-1"},
      {"session not a UUID", "session", core::Uuid::v4().to_string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = w.export_args(w.project(), w.out / "x.mp4", c.operation);
    args["sessionId"] = c.session;
    EXPECT_EQ(error_message(w.call("export_video_project", args)), kExportFailed);
    EXPECT_EQ(error_message(w.call("cancel_video_versions", Json{{"sessionId", c.session}, {"operationId", c.operation}})),
              kExportFailed);
  }
  EXPECT_TRUE(w.helper_calls().empty());
}

TEST_F(VideoExport, ShareAndCopyHandOutTheSessionRender) {
  auto shared = w.call("share_video_project", Json{{"sessionId", w.session.id()}, {"project", w.project_json(w.project())}});
  ASSERT_TRUE(shared.reply.ok) << shared.reply.value.dump();
  auto copied =
      w.call("render_video_project_copy", Json{{"sessionId", w.session.id()}, {"project", w.project_json(w.project())}});
  ASSERT_TRUE(copied.reply.ok) << copied.reply.value.dump();
  auto render = w.editor->edit_store().load_render(w.session.id());
  ASSERT_TRUE(render.has_value());
  EXPECT_EQ(w.world.shell->shared(), (std::vector<std::string>{"recording-control " + render->path.value.string()}));
  EXPECT_EQ(w.world.shell->copied(), (std::vector<std::string>{render->path.value.string()}));
  // The share made the render and the copy reused it, so both hand out the same path after one
  // helper run.
  EXPECT_EQ(w.calls_of("export-edit"), 1u);

  // The render is already stored, so what fails now is the handing over, and each command has its
  // own message for that.
  w.world.shell->main_thread_answers = false;
  auto refused = w.call("share_video_project", Json{{"sessionId", w.session.id()}, {"project", w.project_json(w.project())}});
  EXPECT_EQ(error_message(refused), "The system share picker could not share the video.");
  refused = w.call("render_video_project_copy", Json{{"sessionId", w.session.id()}, {"project", w.project_json(w.project())}});
  EXPECT_EQ(error_message(refused), "The video file could not be copied.");

  // What the share picker and the clipboard were given stays when a newer
  // render replaces it.
  auto edited = w.project(2);
  edited.clips[0].source_end_ms = 8'000;
  ASSERT_TRUE(w.call("export_video_project", w.export_args(edited, w.out / "x.mp4")).reply.ok);
  EXPECT_EQ(w.calls_of("export-edit"), 2u);
  // In the first test the old render is deleted at this point. Here its path has been handed out,
  // and another program may still open it.
  EXPECT_TRUE(fs::exists(render->path.value));
}

TEST(DefaultExportName, ExpandsThePatternOrFindsAFreePathInTheDefaultFolder) {
  history::test_support::TempFolder temp;
  const velmora::capture::session::LocalDateTime when{2026, 3, 4, 5, 6, 7, 0};
  settings::AppSettings current;
  // With no default folder set, the answer is the bare file name made from the date and time.
  EXPECT_EQ(commands::default_export_name(current, when, "mp4"), "velmora-20260304-050607.mp4");
  current.default_save_directory = temp.path().string();
  // The temporary stream is closed at the end of this statement, so the name is taken before the
  // next call looks for a free one, which then ends in "-2".
  std::ofstream(temp.path() / "velmora-20260304-050607.gif") << "taken";
  EXPECT_EQ(commands::default_export_name(current, when, "gif"), (temp.path() / "velmora-20260304-050607-2.gif").string());

  struct Case {
    settings::SettingsError error;
    const char* message;
  } failures[] = {
      {settings::SettingsError::ShortcutConflict, "The settings are invalid or contain a shortcut conflict."},
      {settings::SettingsError::Filesystem, "Velmora could not update its local settings."},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.message);
    // The settings are passed as an error here, as when they could not be read, and the error is
    // turned into a message instead of a fallback name.
    auto name = commands::default_export_name(std::unexpected(c.error), when, "mp4");
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error().message, c.message);
  }
}

}  // namespace
}  // namespace velmora::editor::testing

/*
 * Tests how a requested workflow survives an application restart, when a restart is refused, and
 * how coordinator notices are handed over. The store cases work on a file in a temporary folder:
 * one store writes it, a later store's load consumes it, and the value then stays in memory until
 * it is taken. The command cases change the fixture's shared state first, then call a command by
 * name and look at the reply and at the shell's restart count. The permission restart joins both
 * halves, because an accepted request must save the workflow and restart.
 */
#include <gtest/gtest.h>

#include "capture/coordinator/coordinator_notice.h"
#include "delivery_test_support.h"
#include "lifecycle/pending_workflow.h"
#include "lifecycle/restart.h"

namespace velmora::lifecycle {
namespace {

using delivery_testing::DeliveryFixture;
using core::json::Json;
using recording::types::RecordingPhase;
namespace fs = std::filesystem;

// The object form takes the word from its workflow key and ignores other keys; the array form is
// accepted with one word and refused with two. Words are matched by case, and a repeated key
// spoils the object even when both values agree.
TEST(PendingWorkflowStore, LoadReadsOnceAndAlwaysDeletesTheFile) {
  struct Case {
    const char* content;  // null: no file
    std::optional<PendingWorkflow> expected;
  };
  const Case cases[] = {
      {R"({"workflow":"text","extra":1})", PendingWorkflow::text},
      {R"(["recording"])", PendingWorkflow::recording},
      {R"({"extra":1,"workflow":"screenshot"})", PendingWorkflow::screenshot},
      {R"({"workflow":"Text"})", std::nullopt},
      {R"({"workflow":"text","workflow":"text"})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(["text","recording"])", std::nullopt},
      {"not json", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    history::test_support::TempFolder temp;
    const fs::path path = temp.path() / "pending-workflow.json";
    if (c.content) history::test_support::write_file(path.string(), c.content);
    PendingWorkflowStore store;
    store.load(path);
    EXPECT_EQ(store.peek(), c.expected);
    // The file must go even when its content was refused, or the same bad file would be met again
    // at the next start. The empty folder also shows that no renamed or temporary copy stays
    // behind.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

TEST(PendingWorkflowStore, SetWritesThePrivateFileThenTheValueIsTakenOnce) {
  history::test_support::TempFolder temp;
  const fs::path path = temp.path() / "pending-workflow.json";
  PendingWorkflowStore store;
  // No file exists yet, but the load is still needed: it gives the store the path that set writes
  // to.
  store.load(path);
  ASSERT_TRUE(store.set(PendingWorkflow::recording));
  EXPECT_EQ(delivery_testing::read(path), R"({"workflow":"recording"})");
  EXPECT_EQ(delivery_testing::mode_of(path), 0600u);
  // One directory entry means that writing left no temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(take_pending_workflow_word(store), "recording");
  EXPECT_EQ(take_pending_workflow_word(store), std::nullopt);

  // An unwritable folder: the operating system's error, and no value.
  PendingWorkflowStore unwritable;
  // The parent folder does not exist, so the write fails. The store must then stay empty, or a
  // later take would hand out a workflow that was never saved.
  unwritable.load(temp.path() / "missing-folder" / "pending-workflow.json");
  auto failed = unwritable.set(PendingWorkflow::text);
  ASSERT_FALSE(failed);
  EXPECT_EQ(unwritable.peek(), std::nullopt);
}

TEST(PermissionRestart, RefusesWhileWorkWouldBeLost) {
  struct Case {
    const char* name;
    bool capture_starting = false;
    std::vector<std::string> windows;
    std::string tracked_editor;
    // Empty means that the provider answers without a recording, which differs from status_fails,
    // where it answers with an error.
    std::optional<RecordingPhase> phase;
    bool status_fails = false;
    std::uint64_t jobs = 0;
    std::string message;  // empty: allowed
  };
  const std::string refusal = "Finish recording or exporting and close capture editors before restarting.";
  const std::string status_failure = "The recording selection or action is no longer valid.";
  // An open coordinator window does not block a restart, and neither does a recording that has
  // completed or failed; a paused or stopping one does. The last row also has a starting capture
  // and an open capture window, so its message shows that the status error is reported in
  // preference to the ordinary refusal.
  const Case cases[] = {
      {"nothing running", false, {"coordinator"}, "", std::nullopt, false, 0, ""},
      {"capture starting", true, {}, "", std::nullopt, false, 0, refusal},
      {"capture overlay open", false, {"capture-overlay-1"}, "", std::nullopt, false, 0, refusal},
      {"tracked editor", false, {"editor-x"}, "editor-x", std::nullopt, false, 0, refusal},
      {"recording stopping", false, {}, "", RecordingPhase::stopping, false, 0, refusal},
      {"recording paused", false, {}, "", RecordingPhase::paused, false, 0, refusal},
      {"recording completed", false, {}, "", RecordingPhase::completed, false, 0, ""},
      {"recording failed", false, {}, "", RecordingPhase::failed, false, 0, ""},
      {"editor job", false, {}, "", std::nullopt, false, 1, refusal},
      {"status failure wins", true, {"capture-x"}, "", std::nullopt, true, 0, status_failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeliveryFixture f;
    f.state->capture_starting = c.capture_starting;
    for (const auto& w : c.windows) f.shell->open_window(w);
    f.shell->tracked_editor = c.tracked_editor;
    // The source keeps a reference to the row, which is valid because the table outlives the
    // fixture built in each pass.
    f.state->recording_provider.set_status_source([&c]() -> state::RecordingProvider::Status {
      if (c.status_fails) return std::unexpected(recording::RecordingProviderError::session_unavailable);
      return c.phase;
    });
    f.state->video_editor.running_jobs = c.jobs;
    auto answer = f.call("restart_app", Json::object());
    if (c.message.empty()) {
      EXPECT_TRUE(answer.reply.ok) << answer.reply.value.dump();
      EXPECT_EQ(f.shell->restarts(), 1);
    } else {
      EXPECT_EQ(answer.reply.value["message"], c.message);
      EXPECT_EQ(f.shell->restarts(), 0);
    }
  }
}

TEST(PermissionRestart, SavesTheWorkflowOnlyWhenTheRestartMayHappen) {
  DeliveryFixture f;
  const fs::path path = f.temp.path() / "pending-workflow.json";
  f.state->pending_workflow.load(path);

  auto unknown = f.call("request_permission_restart", {{"workflow", "Screenshot"}});
  EXPECT_EQ(unknown.reply.value, Json::parse(R"({"code":"internal","message":"Unknown workflow requested for the permission restart.","recoverable":true})"));

  f.state->recording_provider.set_status_source(
      []() -> state::RecordingProvider::Status { return RecordingPhase::paused; });
  // The word is still the unknown one from above, yet the answer is now the busy error, so the
  // check for running work comes before the word is examined.
  auto busy = f.call("request_permission_restart", {{"workflow", "Screenshot"}});
  EXPECT_EQ(busy.reply.value["code"], "recordingBusy");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(f.shell->restarts(), 0);

  // With the source cleared, no recording counts as running and the restart is allowed.
  f.state->recording_provider.set_status_source(nullptr);
  auto done = f.call("request_permission_restart", {{"workflow", "recording"}});
  ASSERT_TRUE(done.reply.ok) << done.reply.value.dump();
  EXPECT_EQ(delivery_testing::read(path), R"({"workflow":"recording"})");
  EXPECT_EQ(delivery_testing::mode_of(path), 0600u);
  EXPECT_EQ(f.shell->restarts(), 1);

  // The next start-up reads it once.
  PendingWorkflowStore next;
  // A second store plays the new process: the file is all it shares with the store that saved the
  // workflow.
  next.load(path);
  EXPECT_EQ(next.peek(), PendingWorkflow::recording);
  EXPECT_FALSE(fs::exists(path));
}

// Publishing replaces a notice that is still waiting, so the permission help published first is
// never delivered. Taking empties the slot, and the next call answers JSON null.
TEST(CoordinatorNotices, OnlyTheLatestNoticeIsTakenOnce) {
  DeliveryFixture f;
  using capture::coordinator::CaptureFailedNotice;
  using capture::coordinator::CoordinatorNotice;
  using capture::coordinator::PermissionHelpNotice;
  ASSERT_TRUE(f.state->coordinator_notices.publish(CoordinatorNotice{PermissionHelpNotice{}}));
  bridge::CommandError error(bridge::PublicErrorCode::capture_unavailable, "Screen capture was cancelled.", true);
  ASSERT_TRUE(f.state->coordinator_notices.publish(CoordinatorNotice{CaptureFailedNotice{"text", error}}));
  EXPECT_EQ(f.call("take_coordinator_notice", Json::object()).reply.value,
            Json::parse(R"({"kind":"captureFailed","workflow":"text","error":{"code":"captureUnavailable","message":"Screen capture was cancelled.","recoverable":true}})"));
  EXPECT_TRUE(f.call("take_coordinator_notice", Json::object()).reply.value.is_null());

  ASSERT_TRUE(f.state->coordinator_notices.publish(CoordinatorNotice{PermissionHelpNotice{}}));
  EXPECT_EQ(f.call("take_coordinator_notice", Json::object()).reply.value.dump(), R"({"kind":"permissionHelp"})");

  // A broken state must answer with an error instead of null, so that the caller can tell it from
  // having no notice.
  f.state->coordinator_notices.break_for_testing();
  EXPECT_EQ(f.call("take_coordinator_notice", Json::object()).reply.value["message"],
            "The coordinator state is temporarily unavailable.");
}

}  // namespace
}  // namespace velmora::lifecycle

// The start-up tasks' decisions: a workflow kept across a restart resumes only
// with screen capture permitted (and is then gone), and the sessions start-up
// maintenance must not touch.

#include <gtest/gtest.h>

#include <map>

#include "../history_test_support.h"
#include "startup/startup_tasks.h"

namespace velmora::startup {
namespace {

using lifecycle::PendingWorkflow;
using lifecycle::PendingWorkflowStore;
using capture::overlay::CaptureWorkflow;
namespace fs = std::filesystem;

// Each row keeps a workflow or none, resumes once, and then checks three things: what was started,
// whether the coordinator was called for and whether the store still holds the workflow.
TEST(PendingWorkflowResume, StartsTheKeptWorkflowOnlyWhenScreenCaptureIsPermitted) {
  struct Case {
    std::optional<PendingWorkflow> kept;
    bool permitted;
    std::optional<CaptureWorkflow> started;
    bool coordinator;
    bool still_kept;
  };
  // With permission the kept workflow starts and is removed, so it cannot start again next time.
  // Without it, the coordinator is called for instead and the workflow stays for a later start.
  // With nothing kept, nothing happens, whatever the permission.
  const Case cases[] = {
      {PendingWorkflow::screenshot, true, CaptureWorkflow::screenshot, false, false},
      {PendingWorkflow::text, true, CaptureWorkflow::text, false, false},
      {PendingWorkflow::recording, true, CaptureWorkflow::recording, false, false},
      {PendingWorkflow::recording, false, std::nullopt, true, true},
      {std::nullopt, true, std::nullopt, false, false},
      {std::nullopt, false, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kept " << (c.kept ? static_cast<int>(*c.kept) : -1) << " permitted "
                                      << c.permitted);
    // Each row has its own folder and store, so a workflow that one row leaves behind cannot reach
    // the next.
    history::test_support::TempFolder temp;
    PendingWorkflowStore store;
    store.load(temp.path() / "pending-workflow.json");
    if (c.kept) {
      ASSERT_TRUE(store.set(*c.kept));
    }

    // A list and a counter, rather than flags, so that an action carried out twice shows as well.
    std::vector<CaptureWorkflow> started;
    int coordinator = 0;
    resume_pending_workflow(store, c.permitted,
                            ResumeActions{[&](CaptureWorkflow workflow) { started.push_back(workflow); },
                                          [&] { ++coordinator; }});
    EXPECT_EQ(started.size(), c.started ? 1u : 0u);
    // The size check above does not end the test when it fails, so front() needs its own guard
    // against an empty list.
    if (c.started && !started.empty()) {
      EXPECT_EQ(started.front(), *c.started);
    }
    EXPECT_EQ(coordinator, c.coordinator ? 1 : 0);
    // peek looks without removing, so it shows what the resume itself left in the store.
    EXPECT_EQ(store.peek().has_value(), c.still_kept);
  }
}

TEST(SessionsInUse, TheRecordingAndTheSourcesOfOpenHistoryEditors) {
  // The transparent comparison lets find() take the string_view directly, without building a
  // string for it.
  const std::map<std::string, std::optional<std::string>, std::less<>> items = {
      {"a1", "session-a"},
      {"b2", std::nullopt},  // an item filed without a session
  };
  std::vector<std::string> asked;
  auto source_of = [&](std::string_view id) -> std::optional<std::string> {
    asked.emplace_back(id);
    auto found = items.find(id);
    // An unknown item and one without a session both give nullopt, so neither "gone" nor "b2" adds
    // to the result.
    return found == items.end() ? std::nullopt : found->second;
  };
  // The item's id is what follows "history-editor-": "history-editor-a1" asks for "a1" and yields
  // "session-a". "history" and "editor-a1" do not have that prefix and are passed over.
  const std::vector<std::string> labels = {"coordinator", "history-editor-a1", "history-editor-b2",
                                           "history-editor-gone", "history", "editor-a1"};
  EXPECT_EQ(sessions_in_use(std::string("live"), labels, source_of), (std::set<std::string>{"live", "session-a"}));
  // Only the history editors' items are looked up.
  EXPECT_EQ(asked, (std::vector<std::string>{"a1", "b2", "gone"}));
  // Without a recording and without windows the result is empty; the missing recording does not
  // become an empty name in the set.
  EXPECT_EQ(sessions_in_use(std::nullopt, {}, source_of), std::set<std::string>{});
}

}  // namespace
}  // namespace velmora::startup

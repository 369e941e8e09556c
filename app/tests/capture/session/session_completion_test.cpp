/*
 * Checks a store that lets one screenshot completion run at a time for a session id. A session is
 * begun, then either finished, which frees its id, or completed, which blocks that id until newer
 * completions push it out; a pending archive recorded for the id blocks it as well. The tests
 * drive these changes through the store's own calls and through a mark that gives the id back when
 * it is destroyed. The last test breaks the store and checks how its calls answer in that state.
 */
#include "capture/session/completion_store.h"

#include <gtest/gtest.h>

namespace velmora::capture::session {
namespace {

const std::string kRefused = "Screenshot completion is already completed or in progress.";

std::string id_of(int n) { return "session-" + std::to_string(n); }

PendingScreenshotArchive archive() { return PendingScreenshotArchive{"/tmp/rendered.png", std::nullopt, 4, 3, OutputFormat::png}; }

// One session through the state table: each step is an operation and what
// begin answers right after it.
TEST(CompletionStore, SessionStateTable) {
  enum class Step { begin, finish, complete, fail_history, retry_succeeds, cancel_session };
  struct Row {
    Step step;
    // What a further begin for the same id answers. It is false while the id is in progress,
    // pending or completed.
    bool begin_allowed_after;
    bool settled_after;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"begin then finish", {{Step::begin, false, true}, {Step::finish, true, true}}},
      {"failed history needs a retry",
       {{Step::begin, false, true}, {Step::fail_history, false, false}, {Step::retry_succeeds, true, true}}},
      {"cancelling gives the entry up", {{Step::begin, false, true}, {Step::fail_history, false, false}, {Step::cancel_session, true, true}}},
      {"completed stays completed", {{Step::begin, false, true}, {Step::complete, false, true}, {Step::finish, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenshotCompletionStore store;
    const std::string id = "s";
    for (const Row& row : c.rows) {
      switch (row.step) {
        case Step::begin: ASSERT_TRUE(store.begin(id)); break;
        case Step::finish: store.finish(id); break;
        case Step::complete: store.complete(id); break;
        case Step::fail_history:
          // The archive is recorded before finish, so the id passes from in progress to pending
          // with no gap in which begin would accept it.
          ASSERT_TRUE(store.record_pending_archive(id, archive()));
          store.finish(id);
          break;
        case Step::retry_succeeds:
        case Step::cancel_session:
          // A successful retry and a cancelled session look the same to the store: erasing the
          // pending archive is what unblocks the id.
          store.with_lock([&](ScreenshotCompletionState& state) { state.pending_archives.erase(id); });
          break;
      }
      EXPECT_EQ(store.require_archive_settled(id).has_value(), row.settled_after);
      // This probe takes the id when it succeeds, so it has to be finished again or the id would
      // stay in progress for the following row.
      auto began = store.begin(id);
      EXPECT_EQ(began.has_value(), row.begin_allowed_after);
      if (began) {
        store.finish(id);
      } else {
        EXPECT_EQ(began.error().message, kRefused);
      }
    }
  }
  // An archive can be recorded without a begin, and that alone holds back further output.
  ScreenshotCompletionStore store;
  ASSERT_TRUE(store.record_pending_archive("p", archive()));
  EXPECT_EQ(store.require_archive_settled("p").error().message, "Screenshot history must be retried before another output.");
}

TEST(CompletionStore, InProgressAndPendingTogetherAreBounded) {
  ScreenshotCompletionStore store;
  for (int n = 0; n < 200; ++n) ASSERT_TRUE(store.begin(id_of(n)));
  // 200 ids in progress and 56 pending make 256 together, so a fresh id is refused with the same
  // message as a busy one.
  for (int n = 200; n < 256; ++n) ASSERT_TRUE(store.record_pending_archive(id_of(n), archive()));
  auto refused = store.begin("one more");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, kRefused);
  // Finishing one id brings the total down to 255, which opens a place for the new one.
  store.finish(id_of(0));
  EXPECT_TRUE(store.begin("one more"));
}

TEST(CompletionStore, RemembersTheLast256Completions) {
  ScreenshotCompletionStore store;
  // Ids 0 to 256 are 257 completions, one more than the store keeps, so id 0 is dropped and id 1
  // becomes the oldest.
  for (int n = 0; n < 257; ++n) {
    ASSERT_TRUE(store.begin(id_of(n)));
    store.complete(id_of(n));
  }
  EXPECT_TRUE(store.begin(id_of(0)));
  EXPECT_FALSE(store.begin(id_of(1)));
  EXPECT_FALSE(store.begin(id_of(256)));
  // Both collections must shrink together: an id dropped from just one of them would leave their
  // sizes unequal.
  store.with_lock([](ScreenshotCompletionState& state) {
    EXPECT_EQ(state.completion_order.size(), kCompletionBound);
    EXPECT_EQ(state.completed_sessions.size(), kCompletionBound);
    EXPECT_EQ(state.completion_order.front(), id_of(1));
  });
}

TEST(CompletionStore, TheMarkIsReleasedOnEveryPathButCompletion) {
  ScreenshotCompletionStore store;
  {
    auto mark = InProgressMark::begin(store, "a");
    ASSERT_TRUE(mark);
    EXPECT_EQ(InProgressMark::begin(store, "a").error().message, kRefused);
    // Both marks leave scope at the closing brace, the moved-to one first because it was declared
    // last.
    auto moved = std::move(*mark);
  }
  EXPECT_TRUE(InProgressMark::begin(store, "a"));  // released by the moved-to mark, once

  try {
    // Stack unwinding destroys the mark, which gives the id back without an explicit call.
    auto mark = InProgressMark::begin(store, "b");
    throw std::runtime_error("abandoned");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(InProgressMark::begin(store, "b"));

  {
    auto mark = InProgressMark::begin(store, "c");
    // After complete, the mark's destructor must leave the completion in place, so the id is still
    // refused once the scope has ended.
    mark->complete();
  }
  EXPECT_EQ(InProgressMark::begin(store, "c").error().message, kRefused);
}

TEST(CompletionStore, ABrokenStoreRefusesAndIgnores) {
  ScreenshotCompletionStore store;
  store.break_for_testing();
  EXPECT_EQ(store.begin("a").error().to_json_text(),
            R"({"code":"internal","message":"Screenshot completion state is temporarily unavailable.","recoverable":true})");
  // These two calls report nothing and simply return, while the archive calls below fail with
  // outputFailed instead of the internal code that begin gives.
  store.finish("a");
  store.complete("a");
  const std::string history = R"({"code":"outputFailed","message":"Screenshot history is temporarily unavailable.","recoverable":true})";
  EXPECT_EQ(store.require_archive_settled("a").error().to_json_text(), history);
  EXPECT_EQ(store.record_pending_archive("a", archive()).error().to_json_text(), history);
  EXPECT_FALSE(store.with_lock([](ScreenshotCompletionState&) { return true; }));
}

}  // namespace
}  // namespace velmora::capture::session

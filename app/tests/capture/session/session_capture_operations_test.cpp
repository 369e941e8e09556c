/*
 * Exercises CaptureOperations, the registry that decides who wins when a capture's begin and its
 * cancel arrive in either order. A cancel leaves a marker under the operation id, and the next
 * begin for that id uses the marker up and answers false instead of registering. The tests follow
 * this through a table of event orders, then look at how ids are compared, when markers are
 * pruned, what cancelling a whole capture session returns, and how a broken registry answers.
 */
#include "capture/session/capture_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/uuid.h"

namespace velmora::capture::session {
namespace {

std::string fresh() { return core::Uuid::v4().to_string(); }

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::toupper(c); });
  return text;
}

// Per operation id: a sequence of events and what each answers.
TEST(CaptureOperations, CancelVersusBeginStateTable) {
  enum class Event { begin, cancel, finish_operation, finish_session };
  struct Step {
    Event event;
    std::optional<bool> begin_answer;  // for begin: true registered, false cancelled first, none refused
    // What is_active answers for this id and session "s1" right after the event. A waiting marker
    // does not count as active.
    bool active_after;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In the first case the cancel leaves a marker, the first begin consumes it and answers false,
  // and the second begin registers normally. A cancel after finish_operation leaves a marker too,
  // as the registry no longer knows the id. finish_session removes the session's operations but
  // not markers, so a begin after it is still answered false.
  const Case cases[] = {
      {"cancel before begin", {{Event::cancel, {}, false}, {Event::begin, false, false}, {Event::begin, true, true}}},
      {"cancel during the capture", {{Event::begin, true, true}, {Event::cancel, {}, false}, {Event::begin, false, false}}},
      {"begin twice", {{Event::begin, true, true}, {Event::begin, std::nullopt, true}}},
      {"cancel twice", {{Event::cancel, {}, false}, {Event::cancel, {}, false}, {Event::begin, false, false}}},
      {"finish then cancel leaves a marker", {{Event::begin, true, true}, {Event::finish_operation, {}, false}, {Event::cancel, {}, false}, {Event::begin, false, false}}},
      {"finish of the session", {{Event::begin, true, true}, {Event::finish_session, {}, false}, {Event::begin, true, true}}},
      {"finish_session keeps markers", {{Event::cancel, {}, false}, {Event::finish_session, {}, false}, {Event::begin, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureOperations operations;
    // One id serves all steps of a case, because the marker and the active entry compete for the
    // same key.
    const std::string id = fresh();
    for (const Step& step : c.steps) {
      switch (step.event) {
        case Event::begin: {
          auto began = operations.begin(id, "s1", "c1", true);
          // An empty answer stands for the error, not for false: the id is registered already, and
          // the earlier entry stays active.
          if (step.begin_answer) {
            EXPECT_EQ(began.value(), *step.begin_answer);
          } else {
            EXPECT_EQ(began.error(), CaptureOperationsError::already_active);
          }
          break;
        }
        case Event::cancel: ASSERT_TRUE(operations.cancel(id)); break;
        case Event::finish_operation: ASSERT_TRUE(operations.finish_operation(id)); break;
        // This event names the session, where the two above name the operation.
        case Event::finish_session: ASSERT_TRUE(operations.finish_session("s1")); break;
      }
      EXPECT_EQ(operations.is_active(id, "s1").value(), step.active_after);
    }
  }
}

TEST(CaptureOperations, IdsAreParsedUuidsAndSessionsCompareExactly) {
  CaptureOperations operations;
  const std::string id = fresh();
  ASSERT_TRUE(operations.begin(id, "s1", "c1", false).value());
  // Operation ids are keyed by the parsed UUID, so capitals find the same entry, and the begin
  // below is refused as already active. Session ids are plain text, which makes "S1" a different
  // session from "s1".
  EXPECT_TRUE(operations.is_active(upper(id), "s1").value());
  EXPECT_FALSE(operations.is_active(id, "s2").value());
  EXPECT_FALSE(operations.is_active(id, "S1").value());
  EXPECT_EQ(operations.begin(upper(id), "s1", "c1", false).error(), CaptureOperationsError::already_active);
  for (std::string bad : {"x", "", "0000"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(operations.begin(bad, "s", "c", false).error(), CaptureOperationsError::invalid_id);
    EXPECT_EQ(operations.cancel(bad).error(), CaptureOperationsError::invalid_id);
  }
  // The refused begins and cancels above left no entry behind; the one operation remains.
  EXPECT_EQ(operations.size(), 1u);
  EXPECT_EQ(to_command_error(CaptureOperationsError::invalid_id).to_json_text(),
            R"({"code":"invalidTarget","message":"The capture operation identifier is invalid.","recoverable":true})");
  EXPECT_EQ(to_command_error(CaptureOperationsError::already_active).message, "This capture operation is already active.");
}

TEST(CaptureOperations, MarkersArePrunedAtSixtyFour) {
  CaptureOperations operations;
  const std::string active = fresh();
  ASSERT_TRUE(operations.begin(active, "s", "c", false).value());
  // One active operation and 63 markers make 64 entries, which are all still kept.
  for (int n = 0; n < 63; ++n) ASSERT_TRUE(operations.cancel(fresh()));
  EXPECT_EQ(operations.size(), 64u);
  const std::string last = fresh();
  ASSERT_TRUE(operations.cancel(last));
  // The next cancel finds 64 entries and drops the 63 older markers, then adds its own. The active
  // operation and the newest marker remain, and begin answering false for "last" shows that its
  // marker survived.
  EXPECT_EQ(operations.size(), 2u);
  EXPECT_TRUE(operations.is_active(active, "s").value());
  EXPECT_FALSE(operations.begin(last, "s", "c", false).value());
}

TEST(CaptureOperations, CancellingACaptureSessionTouchesOnlyItsOperations) {
  CaptureOperations operations;
  const std::string mine = fresh(), theirs = fresh();
  ASSERT_TRUE(operations.begin(mine, "s1", "c1", true).value());
  ASSERT_TRUE(operations.begin(theirs, "s2", "c2", false).value());
  auto cancelled = operations.cancel_capture_session("c1");
  ASSERT_TRUE(cancelled);
  // The answer lists the operations that were cancelled, with their session, capture session and
  // helper flag, so that the caller can clean up after them.
  EXPECT_EQ(*cancelled, (std::vector<ActiveOperation>{{"s1", "c1", true}}));
  EXPECT_FALSE(operations.is_active(mine, "s1").value());
  EXPECT_FALSE(operations.begin(mine, "s1", "c1", true).value());  // the marker stayed
  EXPECT_TRUE(operations.is_active(theirs, "s2").value());
}

TEST(CaptureOperations, ABrokenRegistryAnswersUnavailable) {
  CaptureOperations operations;
  operations.break_for_testing();
  const std::string id = fresh();
  // A valid id is used so that the answer comes from the broken registry and not from the id
  // check.
  EXPECT_EQ(operations.begin(id, "s", "c", false).error(), CaptureOperationsError::unavailable);
  EXPECT_EQ(operations.is_active(id, "s").error(), CaptureOperationsError::unavailable);
  EXPECT_EQ(operations.cancel(id).error(), CaptureOperationsError::unavailable);
  EXPECT_EQ(operations.finish_session("s").error(), CaptureOperationsError::unavailable);
  EXPECT_FALSE(operations.cancel_capture_session("c"));
  EXPECT_EQ(to_command_error(CaptureOperationsError::unavailable).message, "Capture state is temporarily unavailable.");
}

}  // namespace
}  // namespace velmora::capture::session

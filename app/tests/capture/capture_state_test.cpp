/*
 * Checks the state that commands use to read and replace the context of the live capture session.
 * Reads hand out copies, and a replacement is accepted only while a session is live and the set of
 * display ids stays the same. Failures arrive as bridge errors, whose code, text and recoverable
 * flag are compared exactly.
 */
#include "capture/capture_state.h"

#include <gtest/gtest.h>

namespace velmora::capture {
namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using core::json::Json;

using Context = platform::types::CaptureContextPayload;

// Builds a minimal context. The window id acts as a marker: contexts with equal displays can still
// be told apart by it.
Context context_with(std::vector<std::string> display_ids, std::string window = "w1") {
  Context context;
  for (auto& id : display_ids) context.displays.push_back({.id = id, .scale_factor = 2});
  context.windows.push_back({.id = window});
  return context;
}

TEST(CaptureState, ActiveContextWithoutSessionIsInvalidTarget) {
  CaptureState state;
  auto context = state.active_context();
  ASSERT_FALSE(context);
  // Compares the serialized text as a whole, so key order and wording are part of what is fixed
  // here.
  EXPECT_EQ(context.error().to_json_text(),
            R"({"code":"invalidTarget","message":"The capture selection or display layout is no longer active.","recoverable":true})");
}

TEST(CaptureState, ActiveContextIsACopy) {
  CaptureState state;
  ASSERT_TRUE(state.capture_session.prepare("c1", context_with({"1", "2"}), std::nullopt));
  auto copy = state.active_context();
  ASSERT_TRUE(copy);
  // Changes the returned value only. If it shared storage with the session, the second read would
  // lack the window and display "2".
  copy->windows.clear();
  copy->displays.pop_back();
  EXPECT_EQ(state.active_context().value(), context_with({"1", "2"}));
}

TEST(CaptureState, SetActiveContextNeedsTheSameDisplays) {
  struct Case {
    std::vector<std::string> displays;
    bool accepted;
  };
  // Comparing counts and looking up each new id would let {"1", "1"} pass against {"1", "2"}: both
  // have two entries and "1" is known. The comparison has to notice that "2" is gone.
  const Case cases[] = {
      {{"2", "1"}, true},         // same set, other order
      {{"1", "2", "3"}, false},   // one more
      {{"1"}, false},             // one fewer
      {{"1", "9"}, false},        // another identifier
      {{"1", "1"}, false},        // a duplicate cannot stand in for a lost display
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.displays));
    CaptureState state;
    ASSERT_TRUE(state.capture_session.prepare("c1", context_with({"1", "2"}, "old"), std::nullopt));
    auto replaced = state.set_active_context(context_with(c.displays, "new"));
    auto live = state.active_context().value();
    if (c.accepted) {
      EXPECT_TRUE(replaced);
      EXPECT_EQ(live.windows[0].id, "new");
    } else {
      ASSERT_FALSE(replaced);
      EXPECT_EQ(replaced.error(), CommandError(PublicErrorCode::invalid_target,
                                               "The capture display layout is no longer active.", true));
      // A refused replacement must leave the earlier context whole, including its windows.
      EXPECT_EQ(live.windows[0].id, "old");
    }
  }
}

TEST(CaptureState, SetActiveContextWithoutSessionFails) {
  CaptureState state;
  auto replaced = state.set_active_context(context_with({"1"}));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message, "The capture display layout is no longer active.");
  // The failed call must not create a session as a side effect.
  EXPECT_FALSE(state.active_context());
}

TEST(CaptureState, UnusableStoreIsInternal) {
  // Passes the error straight to the mapping, so no store has to be brought into that state.
  EXPECT_EQ(from_capture_session_error(capture_session::CaptureSessionError::Unavailable, false),
            CommandError(PublicErrorCode::internal, "Capture state is temporarily unavailable.", true));
}

}  // namespace
}  // namespace velmora::capture

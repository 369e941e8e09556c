/*
 * Checks the store that tracks one live capture session and decides who presents it. A session is
 * prepared with its displays, after which each display reports ready and construction reports
 * finished, in whatever order. The call that completes the set receives Present and switches the
 * store to selecting, while later calls get Stale. The remaining tests cover what hangs on that
 * session: its startup time, its guard, its active display and its clearing. Calls that name
 * another session must leave the live one untouched.
 */
#include "capture/capture_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture_test_support.h"

namespace velmora::capture::capture_session {
namespace {

using Kind = PresentationClaim::Kind;

Context two_displays() {
  Context context;
  context.displays = {testing::display("A", {0, 0, 100, 100}, 1), testing::display("B", {100, 0, 100, 100}, 1)};
  return context;
}

// One call on the store and the claim it should return. The display is unused for finish, and
// presented_display is set only where Present is expected.
struct Step {
  enum { ready, finish } what;
  std::string session;
  std::string display;
  Kind expected;
  std::optional<std::string> presented_display = std::nullopt;
};

TEST(CaptureSessionStore, ExactlyOneCallClaimsThePresentation) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // With displays A and B there are three signals to wait for, and the third distinct one
  // presents. A repeated ready from A is still Waiting and does not stand in for B. The claim
  // carries "B" because prepare names it as the initial display, not because B reported last: in
  // the first case construction is the last signal.
  const Case cases[] = {
      {"pages first, construction last",
       {{Step::ready, "s", "A", Kind::Waiting},
        {Step::ready, "s", "B", Kind::Waiting},
        {Step::finish, "s", "", Kind::Present, "B"},
        {Step::ready, "s", "A", Kind::Stale},
        {Step::finish, "s", "", Kind::Stale}}},
      {"construction first, last page presents",
       {{Step::finish, "s", "", Kind::Waiting},
        {Step::ready, "s", "A", Kind::Waiting},
        {Step::ready, "s", "A", Kind::Waiting},
        {Step::ready, "s", "B", Kind::Present, "B"},
        {Step::ready, "s", "B", Kind::Stale}}},
      {"unknown display and old session change nothing",
       {{Step::ready, "s", "C", Kind::Stale},
        {Step::ready, "old", "A", Kind::Stale},
        {Step::finish, "old", "", Kind::Stale},
        {Step::ready, "s", "A", Kind::Waiting},
        {Step::finish, "s", "", Kind::Waiting},
        {Step::ready, "s", "B", Kind::Present, "B"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSessionStore store;
    ASSERT_TRUE(store.prepare("s", two_displays(), "B"));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& step = c.steps[i];
      // Just before the presenting call the store must not be selecting yet, so it is that call
      // which makes the switch.
      EXPECT_FALSE(store.is_selecting() && step.expected == Kind::Present);
      auto claim = step.what == Step::ready ? store.mark_display_ready(step.session, step.display)
                                            : store.finish_construction(step.session);
      ASSERT_TRUE(claim);
      EXPECT_EQ(*claim, (PresentationClaim{step.expected, step.presented_display}));
    }
    // Stale calls after the presentation must not undo it.
    EXPECT_TRUE(store.is_selecting());
  }
}

// Seventeen threads, one per display and one for construction, race to deliver the last signal.
// Marking and checking for completeness must be one atomic step: otherwise two threads could both
// see the set complete, or none. Twenty rounds with a fresh store give different interleavings a
// chance.
TEST(CaptureSessionStore, ConcurrentReadinessPresentsOnce) {
  Context context;
  for (int d = 0; d < 16; ++d) context.displays.push_back(testing::display(std::to_string(d), {d * 10.0, 0, 10, 10}, 1));
  for (int round = 0; round < 20; ++round) {
    CaptureSessionStore store;
    ASSERT_TRUE(store.prepare("s", context, std::nullopt));
    std::atomic<int> presents{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < 16; ++d) {
      // The display number is captured by value because the loop changes it. The store and the
      // counter are captured by reference, which holds because all threads are joined before the
      // round ends.
      threads.emplace_back([&, d] {
        if (store.mark_display_ready("s", std::to_string(d))->kind == Kind::Present) ++presents;
      });
    }
    threads.emplace_back([&] {
      if (store.finish_construction("s")->kind == Kind::Present) ++presents;
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(presents.load(), 1);
  }
}

TEST(CaptureSessionStore, PrepareRefusesABadDisplaySetAndKeepsTheOldSession) {
  struct Case {
    const char* name;
    Context context;
    std::optional<std::string> initial;
  };
  const Case cases[] = {{"no displays", Context{}, std::nullopt}, {"initial not listed", two_displays(), "C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSessionStore store;
    ASSERT_TRUE(store.prepare("old", two_displays(), "A"));
    // The display set must be checked before anything is replaced, so that a refused start leaves
    // "old" live.
    auto prepared = store.prepare("new", c.context, c.initial);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), CaptureSessionError::DisplayMismatch);
    EXPECT_EQ(store.id().value(), "old");
  }
}

TEST(CaptureSessionStore, StartupDurationIsHandedOutOnceAfterPresentation) {
  CaptureSessionStore store;
  // Made-up time points keep the result exact and independent of the real clock.
  const auto start = Clock::time_point{} + std::chrono::seconds(100);
  ASSERT_TRUE(store.prepare("s", two_displays(), std::nullopt));
  store.set_started("other", start - std::chrono::seconds(50));
  store.set_started("s", start);
  // Asking before the presentation gives nothing and does not use the value up: the later call
  // still receives its 30 ms.
  EXPECT_FALSE(store.take_startup_duration("s", start + std::chrono::milliseconds(5)));
  (void)store.mark_display_ready("s", "A");
  (void)store.mark_display_ready("s", "B");
  ASSERT_EQ(store.finish_construction("s")->kind, Kind::Present);
  // Asking under another id does not use the value up either.
  EXPECT_FALSE(store.take_startup_duration("other", start));
  EXPECT_EQ(store.take_startup_duration("s", start + std::chrono::milliseconds(30)), std::chrono::milliseconds(30));
  // The duration has been taken, so a second call stays empty instead of returning 40 ms.
  EXPECT_FALSE(store.take_startup_duration("s", start + std::chrono::milliseconds(40)));
}

TEST(CaptureSessionStore, PreparationGuardClearsOnlyItsOwnSession) {
  struct Case {
    const char* name;
    bool disarm;
    bool newer_start;
    std::optional<std::string> live_after;
  };
  const Case cases[] = {{"armed, own session", false, false, std::nullopt},
                        {"disarmed", true, false, "first"},
                        {"armed, newer session live", false, true, "second"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSessionStore store;
    {
      ASSERT_TRUE(store.prepare("first", two_displays(), std::nullopt));
      // The guard acts when the inner block ends. By then "second" may have replaced "first", and
      // clearing without comparing ids would end a session the guard does not own.
      CaptureSessionPreparationGuard guard(store, "first");
      if (c.newer_start) {
        ASSERT_TRUE(store.prepare("second", two_displays(), std::nullopt));
      }
      if (c.disarm) guard.disarm();
    }
    auto id = store.id();
    EXPECT_EQ(id ? std::optional<std::string>(*id) : std::nullopt, c.live_after);
    if (!c.live_after) {
      EXPECT_EQ(id.error(), CaptureSessionError::NoSession);
    }
  }
}

TEST(CaptureSessionStore, ClearEndsSelecting) {
  CaptureSessionStore store;
  ASSERT_TRUE(store.prepare("s", two_displays(), std::nullopt));
  (void)store.finish_construction("s");
  (void)store.mark_display_ready("s", "A");
  // Construction and A are done but B is missing, so nothing is presented yet.
  EXPECT_FALSE(store.is_selecting());
  (void)store.mark_display_ready("s", "B");
  EXPECT_TRUE(store.is_selecting());
  // A mismatched id makes this a no-op, whereas clear() below ends the session whatever its id.
  store.clear_if("other");
  EXPECT_TRUE(store.is_selecting());
  store.clear();
  EXPECT_FALSE(store.is_selecting());
  EXPECT_EQ(store.context().error(), CaptureSessionError::NoSession);
}

TEST(CaptureSessionStore, TheActiveDisplayStartsAtTheInitialOneAndMovesOnlyToItsOwnDisplays) {
  CaptureSessionStore store;
  EXPECT_EQ(store.active_display(), std::nullopt);
  ASSERT_TRUE(store.prepare("s", two_displays(), "B"));
  EXPECT_EQ(store.active_display(), "B");
  struct Case {
    const char* name;
    std::string session;
    std::string display;
    bool taken;
    std::string active_after;
  };
  // The cases share one store and run in order. The two refused moves expect "A" because the first
  // case put it there, so reordering them changes the expected values.
  const Case cases[] = {
      {"another display of the session", "s", "A", true, "A"},
      {"a display the session does not have", "s", "Z", false, "A"},
      {"another session's display", "other", "B", false, "A"},
      {"back to the first", "s", "B", true, "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store.set_active_display(c.session, c.display), c.taken);
    EXPECT_EQ(store.active_display(), c.active_after);
  }
  // A new session starts from its own initial display.
  ASSERT_TRUE(store.prepare("t", two_displays(), std::nullopt));
  // The previous session ended on "B". Without an initial display the new one must start empty
  // rather than inherit it.
  EXPECT_EQ(store.active_display(), std::nullopt);
}

}  // namespace
}  // namespace velmora::capture::capture_session

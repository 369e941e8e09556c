/*
 * Follows a shortcut from its key event to the part of the application that handles it. Some
 * actions route at once on press; the others wait on a pool thread until the modifiers are up and
 * are then posted to the main queue. The fixture replaces the probe and the main loop, so a test
 * decides when modifiers are released and when posted work runs. The last test covers the routing
 * alone, with fake desktop actions.
 */
#include "lifecycle/shortcuts/shortcut_dispatch.h"

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "../tray/fake_desktop_actions.h"

namespace velmora::lifecycle::shortcuts {
namespace {

using settings::ShortcutAction;
using shell::KeyState;
using recording::types::RecordingPhase;

// The members are atomic because the test changes them while the pool thread polls. Reads are
// counted even when the state is unreadable, so a test can wait for a number of polls.
class TestProbe final : public ModifierProbe {
 public:
  std::optional<bool> any_held() override {
    ++reads;
    if (unreadable) return std::nullopt;
    return held.load();
  }
  std::atomic<bool> held{false};
  std::atomic<bool> unreadable{false};
  std::atomic<int> reads{0};
};

// The main loop of the test: posted tasks queue here until run.
class MainQueue {
 public:
  bool post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    arrived_.notify_all();
    return true;
  }
  // Waits for one posted task and runs it; false when none came.
  bool run_one(std::chrono::seconds patience = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    // The time limit turns a task that never arrives into a failed test instead of a hang.
    if (!arrived_.wait_for(lock, patience, [&] { return !tasks_.empty(); })) return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // The lock is released before the task runs, since a task that posts again would otherwise
    // block on the same mutex.
    lock.unlock();
    task();
    return true;
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> tasks_;
};

struct DispatchFixture {
  DispatchFixture()
      : probe(std::make_shared<TestProbe>()),
        dispatcher(std::make_shared<ShortcutDispatcher>(
            pool.get_executor(), probe, [this](std::function<void()> task) { return main.post(std::move(task)); },
            [this](ShortcutAction action) { routed.push_back(action); })) {}
  // Waits for the pool's work before any member is destroyed, because the dispatcher's callbacks
  // use the queue and the list through this object.
  ~DispatchFixture() { pool.join(); }

  void wait_until_settled() {
    while (dispatcher->release_pending()) std::this_thread::yield();
  }

  // Declared before the dispatcher, which takes its executor during construction; members are
  // built in this order.
  asio::thread_pool pool{1};
  MainQueue main;
  std::shared_ptr<TestProbe> probe;
  std::vector<ShortcutAction> routed;  // main queue only
  std::shared_ptr<ShortcutDispatcher> dispatcher;
};

// Each action must fire on one key event and not on the other. Those that fire on release are
// exactly the ones that then wait for the modifiers.
TEST(ShortcutDispatch, EachActionFiresOnItsKeyEvent) {
  struct Case {
    ShortcutAction action;
    KeyState fires;
  };
  const Case cases[] = {
      {ShortcutAction::capture, KeyState::released},
      {ShortcutAction::captureText, KeyState::released},
      {ShortcutAction::record, KeyState::released},
      {ShortcutAction::pauseResumeRecording, KeyState::pressed},
      {ShortcutAction::stopRecording, KeyState::pressed},
      {ShortcutAction::copyLastCapture, KeyState::pressed},
      {ShortcutAction::openHistory, KeyState::released},
      {ShortcutAction::repeatLastRegion, KeyState::released},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    EXPECT_TRUE(fires_on(c.action, c.fires));
    EXPECT_FALSE(fires_on(c.action, c.fires == KeyState::pressed ? KeyState::released : KeyState::pressed));
    EXPECT_EQ(waits_for_modifier_release(c.action), c.fires == KeyState::released);
  }
}

TEST(ShortcutDispatch, ImmediateActionsRouteAtOnceOnPress) {
  DispatchFixture f;
  // The modifiers are down throughout, yet the action is routed inside on_key without the main
  // queue, and zero reads show that the probe was not asked.
  f.probe->held = true;
  f.dispatcher->on_key(ShortcutAction::stopRecording, KeyState::released);
  f.dispatcher->on_key(ShortcutAction::stopRecording, KeyState::pressed);
  EXPECT_EQ(f.routed, std::vector<ShortcutAction>{ShortcutAction::stopRecording});
  EXPECT_EQ(f.probe->reads, 0);
}

TEST(ShortcutDispatch, AWaitingActionStartsOnceTheModifiersAreUp) {
  DispatchFixture f;
  f.probe->held = true;
  f.dispatcher->on_key(ShortcutAction::capture, KeyState::pressed);
  f.dispatcher->on_key(ShortcutAction::capture, KeyState::released);
  EXPECT_TRUE(f.dispatcher->release_pending());
  // A second press while the first waits is dropped.
  f.dispatcher->on_key(ShortcutAction::capture, KeyState::released);
  while (f.probe->reads < 3) std::this_thread::yield();
  // Three polls have seen the modifiers down by now, so an action that did not wait would already
  // be in the queue.
  EXPECT_EQ(f.main.waiting(), 0u);
  f.probe->held = false;
  ASSERT_TRUE(f.main.run_one());
  EXPECT_EQ(f.routed, std::vector<ShortcutAction>{ShortcutAction::capture});
  // A new action is dropped while one is pending, so the test waits for the flag to clear before
  // it dispatches again. The empty queue afterwards confirms that the second release was not kept
  // for later.
  f.wait_until_settled();
  EXPECT_EQ(f.main.waiting(), 0u);

  // Settled: the next press is taken again.
  f.dispatcher->dispatch(ShortcutAction::openHistory);
  ASSERT_TRUE(f.main.run_one());
  EXPECT_EQ(f.routed.back(), ShortcutAction::openHistory);
}

// Takes about two seconds of real time, since the modifiers are never released and the wait has to
// run out.
TEST(ShortcutDispatch, ModifiersHeldForTwoSecondsDropTheAction) {
  DispatchFixture f;
  f.probe->held = true;
  f.dispatcher->dispatch(ShortcutAction::record);
  f.wait_until_settled();
  EXPECT_EQ(f.main.waiting(), 0u);
  EXPECT_TRUE(f.routed.empty());
  // Polled every 8 ms for at least the two seconds.
  EXPECT_GT(f.probe->reads, 10);
}

TEST(ShortcutDispatch, AnUnreadableModifierStateCountsAsReleased) {
  DispatchFixture f;
  // Held stays true so that only the unreadable answer can let the action through.
  f.probe->held = true;
  f.probe->unreadable = true;
  f.dispatcher->dispatch(ShortcutAction::repeatLastRegion);
  ASSERT_TRUE(f.main.run_one());
  EXPECT_EQ(f.routed, std::vector<ShortcutAction>{ShortcutAction::repeatLastRegion});
}

TEST(ShortcutRoutes, EachActionReachesItsPart) {
  struct Case {
    ShortcutAction action;
    std::optional<RecordingPhase> phase;
    std::vector<std::string> calls;
  };
  // The number after capture tells the three modes apart. Completed and failed count as no
  // recording, so record opens a capture again. Pause and resume share one shortcut and the phase
  // picks the command. While a recording is starting, pause and stop do nothing.
  const Case cases[] = {
      {ShortcutAction::capture, std::nullopt, {"capture:0"}},
      {ShortcutAction::captureText, std::nullopt, {"capture:1"}},
      {ShortcutAction::record, std::nullopt, {"capture:2"}},
      {ShortcutAction::record, RecordingPhase::completed, {"capture:2"}},
      {ShortcutAction::record, RecordingPhase::failed, {"capture:2"}},
      // During a recording no second overlay opens: the control bar comes forward.
      {ShortcutAction::record, RecordingPhase::recording, {"controls:show"}},
      {ShortcutAction::record, RecordingPhase::paused, {"controls:show"}},
      {ShortcutAction::record, RecordingPhase::starting, {"controls:show"}},
      {ShortcutAction::record, RecordingPhase::stopping, {"controls:show"}},
      {ShortcutAction::repeatLastRegion, std::nullopt, {"capture:0:repeat"}},
      {ShortcutAction::pauseResumeRecording, RecordingPhase::recording, {"send:0:pausing"}},
      {ShortcutAction::pauseResumeRecording, RecordingPhase::paused, {"send:1:resuming"}},
      {ShortcutAction::pauseResumeRecording, RecordingPhase::starting, {}},
      {ShortcutAction::pauseResumeRecording, RecordingPhase::stopping, {}},
      {ShortcutAction::pauseResumeRecording, std::nullopt, {}},
      {ShortcutAction::stopRecording, RecordingPhase::recording, {"send:2:stopping"}},
      {ShortcutAction::stopRecording, RecordingPhase::paused, {"send:2:stopping"}},
      {ShortcutAction::stopRecording, RecordingPhase::starting, {}},
      {ShortcutAction::copyLastCapture, std::nullopt, {"copy-last"}},
      {ShortcutAction::openHistory, std::nullopt, {"history-quick"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    tray::testing::FakeActions actions;
    actions.phase = c.phase;
    route_shortcut(actions, c.action);
    EXPECT_EQ(actions.calls, c.calls);
  }
  // The phase alone would lead to a stop command, but reading it fails, so nothing is sent.
  tray::testing::FakeActions failing;
  failing.phase = RecordingPhase::recording;
  failing.phase_fails = true;
  route_shortcut(failing, ShortcutAction::stopRecording);
  EXPECT_TRUE(failing.calls.empty());
}

}  // namespace
}  // namespace velmora::lifecycle::shortcuts

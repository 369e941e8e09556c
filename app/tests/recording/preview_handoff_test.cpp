// The handoff of the web views' camera and microphone, against a shell whose
// web views record their capture-state calls.

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "recording/preview_handoff/preview_handoff.h"
#include "shell/media_capture_shell.h"

namespace velmora::recording::preview_handoff {
namespace {

using namespace std::chrono_literals;

// stop_previews gets this object as a DesktopShell, and the stop calls arrive at its
// MediaCaptureShell side, so one object must be both.
class WebViewShell final : public shell::DesktopShell, public shell::MediaCaptureShell {
 public:
  std::vector<std::string> views = {"coordinator", "capture-overlay-1", "recording-control"};
  std::vector<std::string> gone;  // listed, but closed before their stop runs
  bool main_thread_answers = true;

  // Returns a copy made under the lock, as the calls are recorded on a pool thread and read on the
  // test's.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  void emit(const std::string&, const core::json::Json&) override {}
  std::vector<std::string> window_labels() override { return views; }
  void request_restart() override {}
  // Runs the task at once on the calling thread. When it answers false the task has not run and
  // never will, so the caller must not wait for it.
  bool run_on_main(std::function<void()> task, std::source_location) override {
    if (!main_thread_answers) return false;
    task();
    return true;
  }
  bool is_tracked_capture_editor(const std::string&) override { return false; }
  bool build_interactive_window(const shell::InteractiveWindowSpec&) override { return false; }
  bool fit_new_interactive_window(const std::string&, shell::LogicalSize, shell::LogicalSize) override {
    return false;
  }
  bool present_interactive_window(const std::string&) override { return false; }
  void destroy_window(const std::string&) override {}
  std::string editor_window_title() override { return "Velmora Editor"; }
  void show_error_dialog(const std::string&, const std::string&) override {}
  bool stop_media_capture(const std::string& label, shell::MediaCapture device,
                          const std::function<void()>& done) override {
    // A closed view answers false, records nothing and never calls done, so the handoff has to
    // take the false as its end.
    if (std::ranges::find(gone, label) != gone.end()) return false;
    {
      // The lock ends before done() runs. The mutex is not recursive, so a callback that came back
      // into this object would otherwise deadlock.
      std::lock_guard lock(mutex_);
      calls_.push_back(label + (device == shell::MediaCapture::camera ? " camera" : " microphone"));
    }
    done();
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;  // guarded by mutex_
};

class PreviewHandoffTest : public ::testing::Test {
 protected:
  // The handoff's outcome: "held" with the gate kept, or the error's code.
  std::string handoff(std::shared_ptr<shell::DesktopShell> shell) {
    // Blocks the test's thread until the coroutine has ended on the pool. A failure becomes JSON
    // text, so one comparison covers the code, the message and the recoverable flag.
    auto outcome = asio::co_spawn(pool_, stop_previews(std::move(shell)), asio::use_future).get();
    if (!outcome) return outcome.error().to_json().dump();
    // Moved into the fixture so that the gate stays held after this function returns and the test
    // can decide when to let go.
    guard_ = std::move(*outcome);
    return "held";
  }

  asio::thread_pool pool_{2};
  core::async::AsyncMutex::Guard guard_;
  std::shared_ptr<WebViewShell> shell_ = std::make_shared<WebViewShell>();
};

constexpr const char* kBusy =
    R"({"code":"recordingPreviewBusy","message":"Recording preview inputs have not finished stopping. Try again.","recoverable":true})";

// Views are stopped in the order the shell lists them, each with its camera before its microphone.
TEST_F(PreviewHandoffTest, EveryWebViewStopsBothCapturesAndTheGateStaysHeld) {
  EXPECT_EQ(handoff(shell_), "held");
  EXPECT_EQ(shell_->calls(), (std::vector<std::string>{"coordinator camera", "coordinator microphone",
                                                        "capture-overlay-1 camera", "capture-overlay-1 microphone",
                                                        "recording-control camera", "recording-control microphone"}));
  // The gate can't be taken while the guard lives and is free right after the unlock, so nothing
  // but the guard holds it.
  EXPECT_FALSE(input_gate()->try_lock());
  guard_.unlock();
  EXPECT_TRUE(input_gate()->try_lock());
}

TEST_F(PreviewHandoffTest, AFailedHandoffReleasesTheGate) {
  struct Case {
    const char* name;
    std::vector<std::string> gone;
    bool main_thread_answers;
  } cases[] = {
      {"a web view closed before its stop", {"capture-overlay-1"}, true},
      {"the main thread takes no work", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same shell serves both rounds, so both settings are written each time and nothing is
    // left over from the round before.
    shell_->gone = c.gone;
    shell_->main_thread_answers = c.main_thread_answers;
    EXPECT_EQ(handoff(shell_), kBusy);
    // What try_lock hands out is a temporary and ends with this statement; kept longer, it would
    // block the next round's handoff.
    EXPECT_TRUE(input_gate()->try_lock());
  }
}

// Without a shell the outcome is still a held gate, not an error, so callers treat both cases
// alike.
TEST_F(PreviewHandoffTest, WithoutAShellThereIsNothingToStop) { EXPECT_EQ(handoff(nullptr), "held"); }

TEST_F(PreviewHandoffTest, ASecondHandoffWaitsForTheFirst) {
  ASSERT_EQ(handoff(shell_), "held");
  // The lambda has a name and outlives both runs because a coroutine reads its captures from the
  // lambda object, not from its own frame.
  auto second = [this](std::chrono::milliseconds bound) -> asio::awaitable<bool> {
    auto outcome = co_await core::async::until(stop_previews(shell_), core::async::deadline_after(bound));
    co_return outcome.has_value();
  };
  // The first guard is still held, so this attempt runs out of its 200 ms. It must also give up
  // its place in the queue: if it took the gate after the unlock and kept it, the next attempt
  // would wait in vain.
  EXPECT_FALSE(asio::co_spawn(pool_, second(200ms), asio::use_future).get());
  guard_.unlock();
  // Only a hang guard: a busy machine may take its time.
  EXPECT_TRUE(asio::co_spawn(pool_, second(30'000ms), asio::use_future).get());
}

}  // namespace
}  // namespace velmora::recording::preview_handoff

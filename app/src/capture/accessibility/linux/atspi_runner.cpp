#include "capture/accessibility/linux/atspi_runner.h"

#include <atspi/atspi.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "capture/accessibility/linux/atspi_tree.h"

namespace velmora::capture::accessibility::linux {

namespace {

class AtspiRunner final : public capture::accessibility::TreeRunner {
 public:
  explicit AtspiRunner(std::shared_ptr<const bridge::AccessibilityTrust> trust) : tree_(std::move(trust)) {}

  ~AtspiRunner() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void start() { thread_ = std::thread([this] { run(); }); }

  bool post(std::function<void(capture::accessibility::Tree&)> job) override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || !thread_.joinable()) return false;
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    return true;
  }

 private:
  void run() {
    GMainContext* context = nullptr;
    bool ready = false;
    for (;;) {
      std::function<void(capture::accessibility::Tree&)> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!ready) {
        // A private main context keeps libatspi's bus traffic off the GTK loop.
        context = g_main_context_new();
        g_main_context_push_thread_default(context);
        atspi_set_main_context(context);
        ready = atspi_init() <= 1;  // 1: set up already
        if (ready) tree_.start_watching();
      }
      // Deliver what the bus sent since the last job (cache updates, gone peers).
      while (g_main_context_iteration(context, FALSE)) {
      }
      tree_.refresh();
      job(tree_);
    }
    // Jobs still queued at shutdown never run; their waiters give up by their
    // own deadlines.
    tree_.stop_watching();
    if (context) {
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    }
  }

  AtspiTree tree_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void(capture::accessibility::Tree&)>> jobs_;  // guarded by mutex_
  bool stopping_ = false;                                        // guarded by mutex_
  std::thread thread_;
};

}  // namespace

std::shared_ptr<capture::accessibility::TreeRunner> start_atspi_runner(
    std::shared_ptr<const bridge::AccessibilityTrust> trust) {
  auto runner = std::make_shared<AtspiRunner>(std::move(trust));
  try {
    runner->start();
  } catch (const std::system_error&) {
    // Without the thread every job is refused and the searches give nothing.
  }
  return runner;
}

}  // namespace velmora::capture::accessibility::linux

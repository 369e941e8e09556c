/*
 * Passes accepted connections through a bounded queue to one worker thread. submit fills the queue
 * and starts the thread when none is marked as running; serve empties it in arrival order. Both
 * work on State, which the thread co-owns, so the destructor can signal a stop and return without
 * joining.
 */
#include "shell/launch_reader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/log.h"

namespace velmora::shell {

// Shared with the thread, which may outlive the reader by one connection.
struct LaunchReader::State {
  explicit State(Read r) : read(std::move(r)) {}
  const Read read;
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by `mutex`:
  std::deque<core::UniqueFd> waiting;
  bool thread_running = false;
  bool stopping = false;
};

LaunchReader::LaunchReader(Read read, StartThread start_thread)
    : state_(std::make_shared<State>(std::move(read))), start_thread_(std::move(start_thread)) {}

LaunchReader::~LaunchReader() {
  // Outlives the lock's scope, so the dropped connections are closed with the mutex released.
  std::deque<core::UniqueFd> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->waiting);
  }
  state_->wake.notify_all();
}

void LaunchReader::detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

bool LaunchReader::submit(core::UniqueFd connection) {
  std::unique_lock lock(state_->mutex);
  // The connection being read has left the queue, so eight can wait behind it.
  if (state_->waiting.size() >= kMaxWaiting) {
    lock.unlock();
    core::log::line("second-launch-refused", {{"reason", "busy"}});
    return false;
  }
  state_->waiting.push_back(std::move(connection));
  if (!state_->thread_running) {
    try {
      // Runs under the lock: the new thread waits for the mutex until the flag is set, so a
      // StartThread must not run the body in place.
      start_thread_([state = state_] { serve(state); });
      state_->thread_running = true;
    } catch (const std::exception&) {
      state_->waiting.pop_back();
      lock.unlock();
      core::log::line("second-launch-refused", {{"reason", "no-thread"}});
      return false;
    }
  }
  lock.unlock();
  state_->wake.notify_one();
  return true;
}

void LaunchReader::serve(const std::shared_ptr<State>& state) {
  for (;;) {
    core::UniqueFd connection;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->waiting.empty(); });
      if (state->stopping) {
        state->thread_running = false;
        return;
      }
      connection = std::move(state->waiting.front());
      state->waiting.pop_front();
    }
    // Called without the lock, so submit is not held up by a slow peer.
    state->read(connection.get());
  }
}

}  // namespace velmora::shell

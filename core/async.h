#pragma once
// Glue over standalone Asio and C++20 coroutines: a FIFO async mutex, a time-out
// race, a cancellation signal and abortable tasks. Nothing here throws across
// its interface: cancelled or timed-out waits come back as empty results.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <utility>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace velmora::core::async {

using Clock = std::chrono::steady_clock;

// A mutex for coroutines. Waiters get the lock in the order they asked; a waiter
// cancelled while it waits (by a time-out race, say) leaves the queue, and a
// grant that races with the cancel is handed back by the guard's destructor, so
// the lock is never lost.
class AsyncMutex : public std::enable_shared_from_this<AsyncMutex> {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(std::shared_ptr<AsyncMutex> mutex) : mutex_(std::move(mutex)) {}
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        mutex_ = std::move(other.mutex_);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    explicit operator bool() const { return mutex_ != nullptr; }
    void unlock() {
      if (auto m = std::exchange(mutex_, nullptr)) m->unlock();
    }

   private:
    std::shared_ptr<AsyncMutex> mutex_;
  };

  static std::shared_ptr<AsyncMutex> create() { return std::shared_ptr<AsyncMutex>(new AsyncMutex()); }

  // Waits for the lock; none when the wait was cancelled.
  asio::awaitable<std::optional<Guard>> lock();
  // Takes the lock only if it is free right now.
  std::optional<Guard> try_lock();

 private:
  AsyncMutex() = default;
  using Grant = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
  struct Waiter {
    std::shared_ptr<Grant> grant;
    bool granted = false;
  };

  void unlock();

  std::mutex mutex_;
  bool locked_ = false;                           // guarded by mutex_
  std::deque<std::shared_ptr<Waiter>> waiters_;   // guarded by mutex_
};

// A value that turns true once; waiters wake when it does. Thread-safe.
class CancellationSource {
 public:
  static std::shared_ptr<CancellationSource> create() { return std::make_shared<CancellationSource>(); }

  void cancel();
  bool cancelled() const;
  // Completes when cancelled (at once if it already is); also ends when the
  // awaiting coroutine is itself cancelled.
  asio::awaitable<void> wait();

 private:
  using Wake = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
  mutable std::mutex mutex_;
  bool cancelled_ = false;                    // guarded by mutex_
  std::vector<std::shared_ptr<Wake>> waiters_;  // guarded by mutex_
};

// Sleeps until `deadline`; returns early (false) when the coroutine is cancelled.
// Listed as work underway by the caller's line while it sleeps.
asio::awaitable<bool> sleep_until(Clock::time_point deadline,
                                  std::source_location from = std::source_location::current());

// A deadline that cannot overflow: `now + duration`, saturated.
Clock::time_point deadline_after(Clock::duration duration);

// Races `work` against `deadline`: the work's result, or none when the deadline
// came first (the work was then cancelled and has finished).
template <class T>
asio::awaitable<std::optional<T>> until(asio::awaitable<T> work, Clock::time_point deadline,
                                        std::source_location from = std::source_location::current()) {
  using namespace asio::experimental::awaitable_operators;
  auto result = co_await (std::move(work) || sleep_until(deadline, from));
  if (result.index() == 0) co_return std::move(std::get<0>(result));
  co_return std::nullopt;
}

// A task started with `spawn_abortable` can be stopped from any thread: its
// current wait is cancelled and it ends at that point.
class TaskHandle {
 public:
  TaskHandle() = default;
  void abort();

 private:
  friend TaskHandle spawn_abortable(const asio::any_io_executor&, asio::awaitable<void>);
  TaskHandle(asio::any_io_executor executor, std::shared_ptr<asio::cancellation_signal> signal)
      : executor_(std::move(executor)), signal_(std::move(signal)) {}
  asio::any_io_executor executor_;
  std::shared_ptr<asio::cancellation_signal> signal_;
};

TaskHandle spawn_abortable(const asio::any_io_executor& executor, asio::awaitable<void> task);

}  // namespace velmora::core::async

#include "core/async.h"

#include <algorithm>

#include <asio/detached.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include "core/async_underway.h"

namespace velmora::core::async {

// ---- AsyncMutex ---------------------------------------------------------------------

asio::awaitable<std::optional<AsyncMutex::Guard>> AsyncMutex::lock() {
  auto executor = co_await asio::this_coro::executor;
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(shared_from_this());
    }
    // Capacity 1: a grant sent before the receive starts is kept, not lost.
    waiter->grant = std::make_shared<Grant>(executor, 1);
    waiters_.push_back(waiter);
  }
  // Woken by a grant or by cancellation; `granted` under the lock tells which.
  co_await waiter->grant->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  std::lock_guard lock(mutex_);
  if (waiter->granted) co_return Guard(shared_from_this());
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
  co_return std::nullopt;
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(shared_from_this());
}

void AsyncMutex::unlock() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // The lock passes straight to the next waiter: it stays locked throughout.
    next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
  }
  next->grant->try_send(asio::error_code{}, true);
}

// ---- CancellationSource ------------------------------------------------------------

void CancellationSource::cancel() {
  std::vector<std::shared_ptr<Wake>> wake;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    wake.swap(waiters_);
  }
  for (auto& w : wake) w->try_send(asio::error_code{}, true);
}

bool CancellationSource::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

asio::awaitable<void> CancellationSource::wait() {
  auto executor = co_await asio::this_coro::executor;
  auto wake = std::make_shared<Wake>(executor, 1);
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) co_return;
    waiters_.push_back(wake);
  }
  auto woken = co_await wake->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (std::get<0>(woken)) {
    std::lock_guard lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), wake), waiters_.end());
  }
}

// ---- Time -----------------------------------------------------------------------------

Clock::time_point deadline_after(Clock::duration duration) {
  auto now = Clock::now();
  if (duration > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + duration;
}

asio::awaitable<bool> sleep_until(Clock::time_point deadline, std::source_location from) {
  const Underway listed(from);
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  auto waited = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  co_return !std::get<0>(waited);
}

// ---- Abortable tasks ---------------------------------------------------------------------

void TaskHandle::abort() {
  if (!signal_) return;
  // The signal is not thread-safe: emit it on the task's own strand.
  asio::post(executor_, [signal = signal_] { signal->emit(asio::cancellation_type::all); });
}

namespace {

// The slot bound to the task lives in the signal, so the task keeps it alive even
// when every handle has been let go.
asio::awaitable<void> holding(std::shared_ptr<asio::cancellation_signal> signal, asio::awaitable<void> task) {
  (void)signal;
  co_await std::move(task);
}

}  // namespace

TaskHandle spawn_abortable(const asio::any_io_executor& executor, asio::awaitable<void> task) {
  asio::any_io_executor strand = asio::make_strand(executor);
  auto signal = std::make_shared<asio::cancellation_signal>();
  asio::co_spawn(strand, holding(signal, std::move(task)),
                 asio::bind_cancellation_slot(signal->slot(), asio::detached));
  return TaskHandle(strand, signal);
}

}  // namespace velmora::core::async

/*
 * Cuts a range of rows into near-equal bands, queues all but the first, and runs the first on the
 * calling thread. Workers and waiting callers both take tasks through run_one under one mutex. A
 * single condition variable signals new tasks, finished splits and shutdown, so it is woken with
 * notify_all.
 */
#include "image/band_pool.h"

#include <algorithm>

namespace velmora::native::image {
namespace {

// Below this a band costs more to hand over than to run.
constexpr std::int32_t kMinBandRows = 16;

}  // namespace

BandPool::BandPool(unsigned threads) : threads_(std::max(1u, threads)) {
  for (unsigned i = 1; i < threads_; ++i) workers_.emplace_back([this] { work(); });
}

BandPool::~BandPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_) worker.join();
}

bool BandPool::run_one(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  auto task = std::move(queue_.front());
  queue_.pop_front();
  // The task runs unlocked: it takes mutex_ itself when it finishes, and other threads can pick up
  // bands meanwhile.
  lock.unlock();
  task();
  lock.lock();
  return true;
}

void BandPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The queue is emptied before stopping_ is looked at, so tasks already queued still run at
    // shutdown.
    if (run_one(lock)) continue;
    if (stopping_) return;
    changed_.wait(lock);
  }
}

void BandPool::for_rows(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& band) {
  if (rows <= 0) return;
  // With 40 rows and 4 threads, 40 / 16 allows 2 bands, and edge(1) puts the cut at row 20.
  const std::int32_t count = std::clamp<std::int32_t>(rows / kMinBandRows, 1, std::int32_t(threads_));
  if (count == 1) {
    band(0, rows);
    return;
  }
  const auto edge = [&](std::int32_t i) { return std::int32_t(std::int64_t(rows) * i / count); };
  std::int32_t pending = count - 1;  // guarded by mutex_
  {
    std::lock_guard lock(mutex_);
    for (std::int32_t i = 1; i < count; ++i) {
      queue_.emplace_back([&, i] {
        band(edge(i), edge(i + 1));
        std::lock_guard done(mutex_);
        if (--pending == 0) changed_.notify_all();
      });
    }
  }
  changed_.notify_all();
  band(0, edge(1));
  std::unique_lock lock(mutex_);
  while (pending > 0) {
    if (!run_one(lock)) changed_.wait(lock);
  }
}

void for_rows(BandPool* pool, std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& band) {
  if (pool == nullptr) {
    if (rows > 0) band(0, rows);
    return;
  }
  pool->for_rows(rows, band);
}

}  // namespace velmora::native::image

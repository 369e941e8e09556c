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
  lock.unlock();
  task();
  lock.lock();
  return true;
}

void BandPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (run_one(lock)) continue;
    if (stopping_) return;
    changed_.wait(lock);
  }
}

void BandPool::run(std::int32_t count, const std::function<void(std::int32_t)>& band) {
  if (count <= 1) {
    band(0);
    return;
  }
  std::int32_t pending = count - 1;  // guarded by mutex_
  {
    std::lock_guard lock(mutex_);
    for (std::int32_t i = 1; i < count; ++i) {
      queue_.emplace_back([&, i] {
        band(i);
        std::lock_guard done(mutex_);
        if (--pending == 0) changed_.notify_all();
      });
    }
  }
  changed_.notify_all();
  band(0);
  std::unique_lock lock(mutex_);
  while (pending > 0) {
    if (!run_one(lock)) changed_.wait(lock);
  }
}

void BandPool::for_rows(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& band) {
  if (rows <= 0) return;
  const std::int32_t count = std::clamp<std::int32_t>(rows / kMinBandRows, 1, std::int32_t(threads_));
  const auto edge = [&](std::int32_t i) { return std::int32_t(std::int64_t(rows) * i / count); };
  run(count, [&](std::int32_t i) { band(edge(i), edge(i + 1)); });
}

void BandPool::on_threads(unsigned count, const std::function<void()>& work) {
  if (count == 0) return;
  run(std::int32_t(std::min(count, threads_)), [&](std::int32_t) { work(); });
}

void for_rows(BandPool* pool, std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& band) {
  if (pool == nullptr) {
    if (rows > 0) band(0, rows);
    return;
  }
  pool->for_rows(rows, band);
}

void on_threads(BandPool* pool, unsigned count, const std::function<void()>& work) {
  if (count == 0) return;
  if (pool == nullptr) {
    work();
    return;
  }
  pool->on_threads(count, work);
}

}  // namespace velmora::native::image

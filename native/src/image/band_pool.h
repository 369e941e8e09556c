#pragma once
// Splits the rows of one picture into bands and runs them on a few threads.
// Several frames may split their work on one pool at once: a caller runs its
// first band itself and then helps with whatever bands are queued (its own or
// another frame's) until its own are done, so a caller never waits on a pool
// whose threads are all busy with callers that wait in turn.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::native::image {

class BandPool {
 public:
  // `threads` counts the caller: 1 runs every band inline.
  explicit BandPool(unsigned threads);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  unsigned threads() const { return threads_; }

  // Calls band(first, end) over disjoint row ranges covering 0..rows; returns
  // when every band has run. Bands must not throw.
  void for_rows(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& band);

 private:
  void work();
  bool run_one(std::unique_lock<std::mutex>& lock);

  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
  std::vector<std::thread> workers_;
};

// Runs bands on the pool, or inline without one.
void for_rows(BandPool* pool, std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& band);

}  // namespace velmora::native::image

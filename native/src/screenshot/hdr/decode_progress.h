#pragma once
// How far a picture being decoded on another thread has got, so that later
// steps can work on its first rows while the rest is still decoding. The
// decoder reports its header, then how many rows are final, then the end;
// readers block until what they need is there or decoding has stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora::native::screenshot::hdr {

class DecodeProgress {
 public:
  // Decoder side. Everything written into the picture before a call is seen
  // by a reader that the call releases.
  void header_read() { update([&] { header_ = true; }); }
  void rows_final(std::uint32_t rows) { update([&] { rows_ = rows; }); }
  // No more rows will come; `decoded` tells whether the whole picture did.
  void finished(bool decoded) {
    update([&] {
      done_ = true;
      decoded_ = decoded;
    });
  }

  // Reader side: each returns false when decoding stopped first.
  bool wait_header() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return header_ || done_; });
    return header_ && (!done_ || decoded_);
  }
  bool wait_rows(std::uint32_t rows) {
    // Most calls find their rows there already.
    if (ready_rows_.load(std::memory_order_acquire) >= rows) return true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return rows_ >= rows || done_; });
    return rows_ >= rows;
  }
  bool wait_end() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
    return decoded_;
  }

 private:
  template <class Change>
  void update(Change&& change) {
    {
      std::lock_guard lock(mutex_);
      change();
      // A failed decode takes back its rows: nothing it wrote is to be trusted.
      if (done_ && !decoded_) rows_ = 0;
      ready_rows_.store(rows_, std::memory_order_release);
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool header_ = false;        // guarded by mutex_
  std::uint32_t rows_ = 0;     // guarded by mutex_
  bool done_ = false;          // guarded by mutex_
  bool decoded_ = false;       // guarded by mutex_
  std::atomic<std::uint32_t> ready_rows_{0};
};

}  // namespace velmora::native::screenshot::hdr

#pragma once
// The app's count of running editor jobs, raised while one runs: shutdown and
// maintenance wait for it to fall to zero.

#include <atomic>
#include <cstdint>

namespace velmora::editor::commands {

// Counts one running job for as long as it lives.
class RunningJob {
 public:
  explicit RunningJob(std::atomic<std::uint64_t>& count) : count_(count) { count_.fetch_add(1); }
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
  ~RunningJob() { count_.fetch_sub(1); }

 private:
  std::atomic<std::uint64_t>& count_;
};

}  // namespace velmora::editor::commands

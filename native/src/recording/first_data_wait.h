#pragma once
// The sources' wait for their first frame or sample: 40 polls 50 ms apart, so a
// device that opened but never delivers fails after about 2 s.

#include <chrono>
#include <thread>

namespace velmora::native::recording {

enum class FirstData { arrived, stopped, pending };

template <class Check>
bool wait_for_first_data(Check check) {
  constexpr int kPolls = 40;
  constexpr auto kPollInterval = std::chrono::milliseconds(50);
  for (int polls = 0;; ++polls) {
    switch (check()) {
      case FirstData::arrived: return true;
      case FirstData::stopped: return false;
      case FirstData::pending: break;
    }
    if (polls == kPolls) return false;
    std::this_thread::sleep_for(kPollInterval);  // steady: sleep_for uses the monotonic clock
  }
}

}  // namespace velmora::native::recording

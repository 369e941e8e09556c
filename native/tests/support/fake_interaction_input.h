#pragma once
// A scripted pointer, buttons and key monitor for the interaction recorder,
// and a clock the test moves by hand.

#include <atomic>
#include <mutex>

#include "recording/interaction_input.h"
#include "recording/recording_clocks.h"

namespace velmora::native::testing {

class FakeInteractionInput final : public recording::InteractionInput {
 public:
  std::optional<recording::PointerReading> pointer() override {
    std::lock_guard guard(lock);
    return reading;
  }
  std::array<std::uint32_t, 3> press_counters() override {
    std::lock_guard guard(lock);
    return counters;
  }
  bool start_monitor(bool, bool, recording::InteractionInputHandlers given) override {
    if (!monitor_available) return false;
    handlers = std::move(given);
    return true;
  }
  void stop_monitor() override { ++monitor_stops; }
  bool secure_input() override { return secure; }

  void move_to(double x, double y) {
    std::lock_guard guard(lock);
    reading.location = {x, y};
  }
  void hold(std::size_t button, bool down) {
    std::lock_guard guard(lock);
    reading.pressed[button] = down;
  }
  // A press as the X monitor reports it: counted, then handed on with where
  // the pointer is and its count.
  void press(std::size_t button, recording::GlobalPoint at) {
    const std::uint32_t count = count_press(button);
    handlers.button_pressed(static_cast<recording::InteractionMouseButton>(button), at, count);
  }
  // Only the counting: the monitor's call, with the count returned, comes
  // later or not at all.
  std::uint32_t count_press(std::size_t button) {
    std::lock_guard guard(lock);
    return ++counters[button];
  }

  std::mutex lock;
  recording::PointerReading reading;
  std::array<std::uint32_t, 3> counters{};
  bool monitor_available = true;
  bool secure = false;
  int monitor_stops = 0;
  recording::InteractionInputHandlers handlers;
};

class ManualClock final : public recording::HostClock {
 public:
  std::optional<std::uint64_t> now_nanoseconds() const override { return now_ns.load(); }
  void advance_ms(std::uint64_t ms) { now_ns += ms * 1'000'000; }
  std::atomic<std::uint64_t> now_ns{1'000'000'000'000};
};

}  // namespace velmora::native::testing

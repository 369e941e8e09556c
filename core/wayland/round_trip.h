#pragma once
// A round trip to the Wayland compositor that waits no longer than a deadline.
// wl_display_roundtrip waits as long as the compositor takes: one that took
// the connection and never answers would hold its caller for good.

#include <chrono>
#include <expected>

struct wl_display;

namespace velmora::core::wayland {

enum class RoundTripError {
  connection_failed,  // the connection broke or the compositor ended it with a protocol error
  no_answer,          // the deadline passed before the compositor answered
};

// Sends what `display` holds and dispatches the events that arrive until the
// compositor has answered every request made before the call (a sync, as
// wl_display_roundtrip does). Several calls may share one deadline.
std::expected<void, RoundTripError> round_trip(wl_display* display, std::chrono::steady_clock::time_point deadline);

}  // namespace velmora::core::wayland

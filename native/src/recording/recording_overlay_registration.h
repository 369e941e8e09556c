#pragma once
// Finds the application that owns one of the helper's overlay windows, so a
// display recording can leave it out. On X11 that is always this process; what
// has to be waited for is the window being mapped, since a window the server
// has not shown yet could not be found by the stream either.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "protocol/native_failure.h"
#include "recording/overlay_window_registry.h"

namespace velmora::native::recording {

struct RecordingOverlayApplication {
  std::int32_t pid = 0;
  bool operator==(const RecordingOverlayApplication&) const = default;
};

class WindowMapProbe {
 public:
  virtual ~WindowMapProbe() = default;
  // Whether the window exists and is mapped now. Blocking, briefly.
  virtual bool is_mapped(std::uint32_t window) const = 0;
};

class RecordingOverlayRegistration {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;
  RecordingOverlayRegistration(std::shared_ptr<OverlayWindowRegistry> registry,
                               std::shared_ptr<const WindowMapProbe> probe, std::int32_t own_pid, Sleep sleep);

  // Registers the window, then looks for it up to 8 times, 25 ms apart; fails
  // with contentUnavailable when it never shows. Blocking.
  protocol::NativeResult<RecordingOverlayApplication> application(std::uint32_t window_number) const;

 private:
  std::shared_ptr<OverlayWindowRegistry> registry_;
  std::shared_ptr<const WindowMapProbe> probe_;
  std::int32_t own_pid_;
  Sleep sleep_;
};

}  // namespace velmora::native::recording

/*
 * Asks for activation only if the window is not already active, then polls for it.
 */
#include "screenshot/window_capture_activator.h"

#include <chrono>
#include <thread>

namespace velmora::native::screenshot::blocking {

void activate_for_capture(const Screen& screen, std::uint32_t window, std::int32_t pid) {
  using std::chrono::milliseconds;
  if (pid < 1) return;
  if (!screen.is_active(window)) {
    screen.request_activation(window);
    for (int pass = 0; pass < 8; ++pass) {
      if (screen.is_active(window)) continue;
      std::this_thread::sleep_for(milliseconds(12));
    }
  }
  // Runs even if the window was active from the start or never became so.
  std::this_thread::sleep_for(milliseconds(36));
}

}  // namespace velmora::native::screenshot::blocking

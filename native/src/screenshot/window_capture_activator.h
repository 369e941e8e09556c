#pragma once
// Brings a window forward before it is captured, so that its application has
// drawn it as the user sees it when it is in front. Bounded: at most
// 8 x 12 ms waiting for the window manager, then 36 ms for the application to
// repaint; never fails.

#include <cstdint>

#include "screenshot/screen.h"

namespace velmora::native::screenshot::blocking {

// Windows without a known owning process (pid below 1) are left alone.
void activate_for_capture(const Screen& screen, std::uint32_t window, std::int32_t pid);

}  // namespace velmora::native::screenshot::blocking

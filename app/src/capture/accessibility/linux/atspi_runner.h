#pragma once
// The thread that owns the AT-SPI tree (atspi_tree.h). libatspi is not
// thread-safe and its messaging time-out is global, so every call goes through
// one thread of our own with a main context of its own; the library is set up
// on the first job, never on the GTK main thread.

#include <memory>

#include "bridge/accessibility_trust.h"
#include "capture/accessibility/tree.h"

namespace velmora::capture::accessibility::linux {

// Starts the thread; jobs are refused once the runner is dropped.
std::shared_ptr<capture::accessibility::TreeRunner> start_atspi_runner(
    std::shared_ptr<const bridge::AccessibilityTrust> trust);

}  // namespace velmora::capture::accessibility::linux

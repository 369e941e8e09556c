#pragma once
// Accessibility trust from the AT-SPI bus: X11 has no per-application grant,
// so the application counts as trusted while the accessibility bus answers and
// reports itself enabled. The request switches the bus on, once per process:
// the Linux form of the trust prompt.

#include <atomic>

#include "bridge/accessibility_trust.h"

namespace velmora::settings::permissions::linux_platform {

// Set once the accessibility bus has been switched on by request().
extern std::atomic<bool> PERMISSION_PROMPT_REQUESTED;

class AtspiTrust final : public bridge::AccessibilityTrust {
 public:
  bool trusted() const override;
  bool request() const override;
};

}  // namespace velmora::settings::permissions::linux_platform

#pragma once
// Accessibility trust from the AT-SPI bus: X11 has no per-application grant,
// so the application counts as trusted while the accessibility bus answers.

#include "commands/accessibility_trust.h"

namespace velmora::commands::linux_platform {

class AtspiTrust final : public AccessibilityTrust {
 public:
  bool trusted() const override;
};

}  // namespace velmora::commands::linux_platform

#pragma once
// Answers whether an X window is mapped, on a connection of its own opened
// for each question: the overlays ask a few times at the start of a recording.

#include "recording/recording_overlay_registration.h"

namespace velmora::native::linux_platform {

class XcbWindowMapProbe final : public recording::WindowMapProbe {
 public:
  bool is_mapped(std::uint32_t window) const override;
};

}  // namespace velmora::native::linux_platform

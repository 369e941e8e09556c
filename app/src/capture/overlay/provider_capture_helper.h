#pragma once
// The capture start's helper of the running application: velmora-native
// through the capture provider (its worker for listings and freezes, a bounded
// one-shot run for the text-recognition warm-up).

#include <memory>

#include "capture/overlay/capture_ports.h"
#include "platform/linux/capture_provider.h"

namespace velmora::capture::overlay {

std::shared_ptr<CaptureHelper> make_provider_capture_helper(
    std::shared_ptr<platform::linux::LinuxCaptureProvider> provider);

}  // namespace velmora::capture::overlay

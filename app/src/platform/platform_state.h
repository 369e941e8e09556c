#pragma once
// The helper client's part of the application's state (bridge/bridge_state.h).

#include <memory>

#include "bridge/bridge_state.h"
#include "platform/helper_location.h"
#include "platform/linux/capture_provider.h"
#include "platform/linux/process_slot.h"

namespace velmora::platform {

// Helper-backed captures, clipboard, permissions. Until the provider itself is
// held here, only its capture slot is, so that cancelling a capture already
// reaches whatever helper runs in that slot.
class CaptureProvider {
 public:
  const std::shared_ptr<platform::linux::ProcessSlot>& slot() const { return slot_; }
  // Shared by every text recognition and the recognition warm-up.
  platform::linux::OcrModelGate& ocr_gate() const { return *ocr_gate_; }

 private:
  std::shared_ptr<platform::linux::ProcessSlot> slot_ = platform::linux::ProcessSlot::create();
  std::shared_ptr<platform::linux::OcrModelGate> ocr_gate_ = std::make_shared<platform::linux::OcrModelGate>();
};

struct PlatformState : bridge::BridgeState {
  CaptureProvider capture_provider;
  HelperLocation helper;
};

}  // namespace velmora::platform

#pragma once
// Stores and services of the shared state whose modules are not part of this
// build yet. Each is the single instance its module will own; until the module
// lands it holds nothing, and the commands it serves answer "not available yet".
// A module that lands replaces its class here with its own type in AppState.

#include <expected>
#include <memory>
#include <string_view>

#include "platform/linux/process_slot.h"
#include "state/settings_service.h"

namespace velmora::state {

// Helper-backed captures, clipboard, permissions. Until the provider itself is
// held here, only its capture slot is, so that cancelling a capture already
// reaches whatever helper runs in that slot.
class CaptureProvider {
 public:
  const std::shared_ptr<platform::linux::ProcessSlot>& slot() const { return slot_; }

 private:
  std::shared_ptr<platform::linux::ProcessSlot> slot_ = platform::linux::ProcessSlot::create();
};
class RecordingProvider {};           // the owner of the live recording
class VideoEditorService {};          // video edit projects, renders, captions
class LifecycleService {};            // update checks and installs, launch at login
class ShortcutRegistry {};            // the registered global shortcuts
class HistoryService {};              // the capture history
class HistoryScreenshotEditSessions {};  // screenshot re-edit sessions by window
class CaptureWarmStore {};            // the prewarmed overlay window's slot
// Detected QR codes per capture session; none are held yet, so none to forget.
class QrLinkStore {
 public:
  void remove(std::string_view) {}
};
// Recognised text and the running translation; none are held yet.
class OcrStore {
 public:
  void remove(std::string_view) {}
};
// HDR artifacts per capture session; none are held yet.
class HdrStore {
 public:
  void remove(std::string_view) {}
};
class RecentRegionStore {};           // the last selected region per display
class ScrollCaptureStore {};          // the one scrolling capture session
class PendingWorkflowStore {};        // the workflow kept across a permission restart
class TrayMenuHandles {};             // status-bar items kept for label updates
class CoordinatorNoticeStore {};      // the one pending coordinator notice

}  // namespace velmora::state

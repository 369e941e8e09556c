#pragma once
// Stores and services of the shared state whose modules are not part of this
// build yet. Each is the single instance its module will own; until the module
// lands it holds nothing, and the commands it serves answer "not available yet".
// A module that lands replaces its class here with its own type in AppState.

namespace velmora::state {

class CaptureProvider {};             // helper-backed captures, clipboard, permissions
class SessionStore {};                // screenshot sessions and their output names
class RecordingProvider {};           // the owner of the live recording
class VideoEditorService {};          // video edit projects, renders, captions
class LifecycleService {};            // update checks and installs, launch at login
class SettingsStore {};               // the settings document
class ShortcutRegistry {};            // the registered global shortcuts
class HistoryService {};              // the capture history
class HistoryScreenshotEditSessions {};  // screenshot re-edit sessions by window
class CaptureWarmStore {};            // the prewarmed overlay window's slot
class CaptureOperations {};           // running capture operations by id
class ScreenshotCompletionStore {};   // completion and archive state per session
class CapturedTargets {};             // the capture request of each session
class QrLinkStore {};                 // detected QR codes per capture session
class OcrStore {};                    // recognised text and the running translation
class HdrStore {};                    // HDR artifacts per capture session
class RecentRegionStore {};           // the last selected region per display
class FrozenCaptureStore {};          // frozen display frames
class ScrollCaptureStore {};          // the one scrolling capture session
class PendingWorkflowStore {};        // the workflow kept across a permission restart
class TrayMenuHandles {};             // status-bar items kept for label updates
class CoordinatorNoticeStore {};      // the one pending coordinator notice

}  // namespace velmora::state

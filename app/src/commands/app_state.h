#pragma once
// The one record of shared application state that command bodies receive.
//
// Built once by the start-up's setup hook and registered with the bridge; never
// replaced or mutated afterwards: every change happens inside a member (each
// guards itself) or through the three atomic flags. Members are declared in the
// order in which they must be destroyed at exit.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>

#include "bridge/command_error.h"
#include "bridge/locked_optional.h"
#include "capture/accessibility/tree.h"
#include "capture/capture_session.h"
#include "capture/coordinator/coordinator_notice.h"
#include "capture/display_tracker/capture_desktop.h"
#include "capture/editor_pointer/editor_regions.h"
#include "capture/frozen_capture/store.h"
#include "capture/hdr/hdr_store.h"
#include "capture/live_capture/backend.h"
#include "capture/overlay/capture_ports.h"
#include "capture/qr/qr_store.h"
#include "capture/recent_region.h"
#include "capture/scrolling/auto_scroll.h"
#include "capture/scrolling/controller.h"
#include "capture/scrolling/store.h"
#include "capture/session/capture_operations.h"
#include "capture/session/captured_targets.h"
#include "capture/session/completion_store.h"
#include "capture/session/session_store.h"
#include "capture/text/ocr_store.h"
#include "capture/warm/capture_warm_store.h"
#include "history/edit_sessions.h"
#include "history/library.h"
#include "history/thumbnail_provider.h"
#include "lifecycle/application_menu/application_menu.h"
#include "lifecycle/lifecycle_service.h"
#include "lifecycle/pending_workflow.h"
#include "platform/types.h"
#include "settings/settings_state.h"
#include "shell/desktop_shell.h"
#include "state/maintenance_report.h"
#include "state/pending_stores.h"

namespace velmora::commands {

using namespace bridge;

struct AppState : settings::SettingsState {
  capture::session::SessionStore sessions;
  state::RecordingProvider recording_provider;
  state::VideoEditorService video_editor;
  // Built by start-up from the compiled-in update channel; none before that.
  LockedOptional<std::shared_ptr<lifecycle::LifecycleService>> lifecycle;
  history::library::HistoryLibrary history;
  history::HistoryScreenshotEditSessions history_screenshot_edits;
  history::thumbnail::ThumbnailRuns thumbnail_runs;
  capture::capture_session::CaptureSessionStore capture_session;
  capture::warm::CaptureWarmStore capture_warm;
  capture::session::CaptureOperations capture_operations;
  capture::session::ScreenshotCompletionStore screenshot_completions;
  capture::session::CapturedTargets captured_targets;
  capture::qr::QrLinkStore qr_links;
  capture::text::OcrStore ocr;
  capture::hdr::HdrStore hdr;
  capture::recent_region::RecentRegionStore recent_regions;
  capture::frozen_capture::FrozenCaptureStore frozen_captures;
  velmora::capture::scrolling::ScrollCaptureStore scroll_capture;
  lifecycle::PendingWorkflowStore pending_workflow;
  LockedOptional<state::TrayMenuHandles> tray_menu;
  // The application menu's own items, which follow the recording state.
  lifecycle::application_menu::ApplicationMenuStore application_menu;
  LockedOptional<state::MaintenanceReport> maintenance_report;
  capture::coordinator::CoordinatorNoticeStore coordinator_notices;
  // The helper and desktop side of live captures; set by start-up (tests give a
  // fake). Without one, live captures answer that the capture service is
  // unavailable.
  std::shared_ptr<capture::live_capture::CaptureBackend> live_capture;
  // The pointer, overlay focus and events for the active-display tracker; set by
  // start-up. Without one no tracker starts and display activation fails.
  std::shared_ptr<capture::display_tracker::CaptureDesktop> capture_desktop;
  // The one thread that reads other applications' accessibility trees; set by
  // start-up. Without one there are no elements or content edges to offer.
  std::shared_ptr<capture::accessibility::TreeRunner> accessibility_tree;
  // The editor windows' click-through; set by start-up.
  std::shared_ptr<capture::editor_pointer::EditorWindows> editor_windows;
  // The overlay windows, the helper and the executors of capture starts and
  // warm-ups; set by start-up. Without them captures cannot start.
  std::shared_ptr<capture::overlay::CaptureServices> capture_services;
  // The scrolling capture's controller and owner windows, and its wheel steps;
  // set by start-up. Without them the window steps fail and no step is posted.
  std::shared_ptr<velmora::capture::scrolling::ScrollWindows> scroll_windows;
  std::shared_ptr<velmora::capture::scrolling::ScrollInput> scroll_input;
  // The shell's services for command bodies, installed at start-up.
  LockedOptional<std::shared_ptr<shell::DesktopShell>> shell;

  // Claimed with a compare-and-swap by a capture start and cleared when that
  // start ends, so a second start while one is under way begins nothing.
  std::atomic<bool> capture_starting{false};
  // Claimed by the active-display tracker so that at most one tracker runs.
  std::atomic<bool> display_tracker_running{false};
  // The highest display-activation token an overlay page has had accepted; every
  // capture start stores 0, and it only ever rises by compare-and-swap.
  std::atomic<std::uint64_t> capture_activation_token{0};

  // The installed shell, or null.
  std::shared_ptr<shell::DesktopShell> desktop() const;
  // "history-updated" (no data) to every window; nowhere without a shell.
  void emit_history_updated() const;

  // A copy of the live capture context.
  std::expected<platform::types::CaptureContextPayload, CommandError> active_context() const;
  // Makes `context` the live session's context when it lists the same displays.
  std::expected<void, CommandError> set_active_context(platform::types::CaptureContextPayload context);
};

// The failure the bridge answers for each capture-session store error.
CommandError from_capture_session_error(capture::capture_session::CaptureSessionError error, bool replacing);

}  // namespace velmora::commands

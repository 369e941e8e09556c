#pragma once
// Capture's part of the application's state (bridge/bridge_state.h): the
// screenshot sessions and every capture mode's stores, and the desktop services
// start-up installs for them.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>

#include "bridge/command_error.h"
#include "capture/accessibility/tree.h"
#include "capture/capture_session.h"
#include "capture/coordinator/coordinator_notice.h"
#include "capture/display_tracker/capture_desktop.h"
#include "capture/display_tracker/tracker_threads.h"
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
#include "platform/types.h"
#include "shell/shell_state.h"

namespace velmora::capture {

struct CaptureState : shell::ShellState {
  // Polymorphic for recording_in_progress() alone.
  virtual ~CaptureState() = default;

  session::SessionStore sessions;
  capture_session::CaptureSessionStore capture_session;
  warm::CaptureWarmStore capture_warm;
  session::CaptureOperations capture_operations;
  session::ScreenshotCompletionStore screenshot_completions;
  session::CapturedTargets captured_targets;
  qr::QrLinkStore qr_links;
  text::OcrStore ocr;
  hdr::HdrStore hdr;
  recent_region::RecentRegionStore recent_regions;
  frozen_capture::FrozenCaptureStore frozen_captures;
  scrolling::ScrollCaptureStore scroll_capture;
  coordinator::CoordinatorNoticeStore coordinator_notices;
  // The helper and desktop side of live captures; set by start-up (tests give a
  // fake). Without one, live captures answer that the capture service is
  // unavailable.
  std::shared_ptr<live_capture::CaptureBackend> live_capture;
  // The pointer, overlay focus and events for the active-display tracker; set by
  // start-up. Without one no tracker starts and display activation fails.
  std::shared_ptr<display_tracker::CaptureDesktop> capture_desktop;
  // The one thread that reads other applications' accessibility trees; set by
  // start-up. Without one there are no elements or content edges to offer.
  std::shared_ptr<accessibility::TreeRunner> accessibility_tree;
  // The editor windows' click-through; set by start-up.
  std::shared_ptr<editor_pointer::EditorWindows> editor_windows;
  // The overlay windows, the helper and the executors of capture starts and
  // warm-ups; set by start-up. Without them captures cannot start.
  std::shared_ptr<overlay::CaptureServices> capture_services;
  // The scrolling capture's controller and owner windows, and its wheel steps;
  // set by start-up. Without them the window steps fail and no step is posted.
  std::shared_ptr<scrolling::ScrollWindows> scroll_windows;
  std::shared_ptr<scrolling::ScrollInput> scroll_input;

  // Claimed with a compare-and-swap by a capture start and cleared when that
  // start ends, so a second start while one is under way begins nothing.
  std::atomic<bool> capture_starting{false};
  // Claimed by the active-display tracker so that at most one tracker runs.
  std::atomic<bool> display_tracker_running{false};
  // Its threads, closed and waited for at exit.
  std::shared_ptr<display_tracker::TrackerThreads> display_tracker_threads =
      std::make_shared<display_tracker::TrackerThreads>();
  // The highest display-activation token an overlay page has had accepted; every
  // capture start stores 0, and it only ever rises by compare-and-swap.
  std::atomic<std::uint64_t> capture_activation_token{0};
  // Held from reading the pointer to announcing the display under it, by the
  // tracker's passes and by an overlay page's own activation: else a reading
  // taken before the pointer crossed could be announced after the tracker
  // announced the crossing, and the pages would mark the display it left.
  std::mutex display_announcement;

  // A copy of the live capture context.
  std::expected<platform::types::CaptureContextPayload, bridge::CommandError> active_context() const;
  // Makes `context` the live session's context when it lists the same displays.
  std::expected<void, bridge::CommandError> set_active_context(platform::types::CaptureContextPayload context);

  // Whether a recording is under way, which capture warm-ups wait out. The
  // recording area above answers it; below it there is never one.
  virtual bool recording_in_progress() const { return false; }
};

using CaptureStatePtr = std::shared_ptr<CaptureState>;

// The failure the bridge answers for each capture-session store error.
bridge::CommandError from_capture_session_error(capture_session::CaptureSessionError error, bool replacing);

}  // namespace velmora::capture

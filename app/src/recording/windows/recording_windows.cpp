/*
 * Carries the recording control window through its two forms, the bar shown during a recording and
 * the quick editor after it, and opens and closes the border window. The bar is built or reset,
 * then realized, then placed and shown, and a failed step ends the sequence with an error. When a
 * session completes, its recording is filed on a worker and the same label is then formed into the
 * editor on the main thread. Closing that editor is held back until filing has been tried. The
 * session sets and flags behind this are shared between threads under archive_mutex_, while window
 * calls stay on the main thread.
 */
#include "recording/windows/recording_windows.h"

#include "recording/windows/window_geometry.h"

#include <cmath>

namespace velmora::recording::windows {
namespace {

using types::RecordingPhase;

constexpr const char* kVisibilityEvent = "recording-control-visibility-changed";

const std::string kControl = kControlLabel;

}  // namespace

const char* message(RecordingWindowError error) {
  switch (error) {
    case RecordingWindowError::controls: return "The recording controls could not be opened.";
    case RecordingWindowError::editor: return "The quick editor window could not be opened.";
  }
  // Reached only for a value outside the enumerators; it keeps the function returning a message in
  // that case too.
  return "The recording controls could not be opened.";
}

::velmora::bridge::CommandError to_command_error(RecordingWindowError error) {
  return ::velmora::bridge::CommandError(::velmora::bridge::PublicErrorCode::recording_failed, message(error), true);
}

// Stopping and cancelling are left out, so a recording already on its way to an end does not count
// as live and can't be given a cancel request.
bool is_live(RecordingPhase phase) {
  switch (phase) {
    case RecordingPhase::starting:
    case RecordingPhase::recording:
    case RecordingPhase::pausing:
    case RecordingPhase::paused:
    case RecordingPhase::resuming: return true;
    default: return false;
  }
}

// Wider than is_live by the two ending phases: the bar can still be shown or hidden while a
// recording stops or cancels, but not once it has completed.
bool is_controllable(RecordingPhase phase) {
  return is_live(phase) || phase == RecordingPhase::stopping || phase == RecordingPhase::cancelling;
}

// Runs the three steps in one go. The result of the build is passed on because realizing has work
// to do for a new window and none for a reset one.
WindowResult<> RecordingWindows::ensure_recording_control_window(std::optional<LogicalRect> kept_clear) {
  auto built = build_recording_control(kept_clear);
  if (!built) return std::unexpected(built.error());
  if (auto realized = realize_recording_control(*built); !realized) return realized;
  return show_recording_control();
}

// The result tells the caller which path was taken: `built` for a new window that still needs
// realizing, `reset` for an existing one turned back into the bar. The area to keep clear is
// stored here and read later when the bar is placed, so a call without one also drops the area of
// the previous recording.
WindowResult<ControlBuild> RecordingWindows::build_recording_control(std::optional<LogicalRect> kept_clear) {
  RecordingWindowShell& shell = *host_.shell;
  kept_clear_ = kept_clear;
  constexpr auto fail = RecordingWindowError::controls;
  // A former quick editor no longer keeps the application in the taskbar.
  if (host_.dock) {
    host_.dock->leave_editor(kControl);
    host_.dock->leave_window(kControl);
  }
  // A former quick editor that cannot become the bar where it stands (a Wayland
  // ordinary window, where the bar is a layer surface) goes; the bar is built.
  if (shell.has_window(kControl) && !shell.takes_form(kControl, ControlForm::bar)) shell.destroy(kControl);
  // A new window returns early without being marked for sharing, because it has no native surface
  // yet; realize_recording_control marks it.
  if (!shell.has_window(kControl)) {
    if (!shell.build_control_bar(host_.recording_title(), kControlBarSize)) return std::unexpected(fail);
    return ControlBuild::built;
  }
  if (auto shared = set_recording_window_sharing(kControl, SharingType::none); !shared)
    return std::unexpected(shared.error());
  // These steps are required, and the first failure skips the rest. The calls below with discarded
  // results are best effort: a window manager that refuses one of them does not stop the recording
  // controls from opening.
  if (!shell.leave_full_screen(kControl) || !shell.unmaximize(kControl) || !shell.set_min_size(kControl, std::nullopt) ||
      !shell.set_resizable(kControl, false) || !shell.set_shadow(kControl, false))
    return std::unexpected(fail);
  (void)shell.set_maximizable(kControl, false);
  (void)shell.set_minimizable(kControl, false);
  (void)shell.set_decorations(kControl, false);
  (void)shell.set_always_on_top(kControl, true);
  (void)shell.set_all_workspaces(kControl, true);
  (void)shell.set_in_taskbar(kControl, false);
  (void)shell.set_title(kControl, host_.recording_title());
  // Sized after the minimum was cleared above, so that a minimum left over from the editor can't
  // hold the bar larger than asked.
  if (!shell.set_inner_size(kControl, kControlBarSize)) return std::unexpected(fail);
  return ControlBuild::reset;
}

WindowResult<> RecordingWindows::realize_recording_control(ControlBuild build) {
  // A reset window was realized long ago, and marked as it was reset.
  if (build == ControlBuild::reset) return {};
  if (!host_.shell->realize(kControl)) return std::unexpected(RecordingWindowError::controls);
  // Marking has to follow realizing: set_sharing also answers true for a window with no surface,
  // so an earlier call would succeed without marking anything.
  return set_recording_window_sharing(kControl, SharingType::none);
}

// The page is told the bar is visible only after placing and showing have both worked.
WindowResult<> RecordingWindows::show_recording_control() {
  if (auto shown = place_and_show(kControl); !shown) return shown;
  publish_recording_control_visibility(true);
  return {};
}

void RecordingWindows::discard_recording_control() {
  if (host_.shell->has_window(kControl)) host_.shell->destroy(kControl);
}

WindowResult<> RecordingWindows::place_and_show(const std::string& label) {
  if (auto placed = position_recording_control(label); !placed) return placed;
  if (!host_.shell->show(label)) return std::unexpected(RecordingWindowError::controls);
  return {};
}

// Uses the monitor under the pointer, or the primary one if that is unknown, and fails when
// neither is found. Without an area to keep clear, the position depends on the monitor alone.
WindowResult<> RecordingWindows::position_recording_control(const std::string& label) {
  RecordingWindowShell& shell = *host_.shell;
  auto monitor = shell.monitor_under_pointer();
  if (!monitor) monitor = shell.primary_monitor();
  if (!monitor) return std::unexpected(RecordingWindowError::controls);
  PhysicalPoint place = control_bar_position(*monitor);
  if (kept_clear_) {
    // The desktop's points, in the monitor's pixels.
    const double s = monitor->scale;
    const auto& r = *kept_clear_;
    // Edges are rounded outward so that partly covered pixels count as recorded. With scale 1.5, x
    // 10.5 and width 100.25, the left edge is floor(15.75) = 15, the right edge is ceil(166.125) =
    // 167, and the width is 152.
    const double left = std::floor(r.x * s), top = std::floor(r.y * s);
    const PhysicalRect recorded{static_cast<int>(left), static_cast<int>(top),
                                static_cast<int>(std::ceil((r.x + r.width) * s) - left),
                                static_cast<int>(std::ceil((r.y + r.height) * s) - top)};
    place = control_bar_position(*monitor, recorded);
  }
  if (!shell.move_outer(label, place)) return std::unexpected(RecordingWindowError::controls);
  return {};
}

WindowResult<> RecordingWindows::set_recording_window_sharing(const std::string& label, SharingType sharing) {
  if (!host_.shell->set_sharing(label, sharing)) return std::unexpected(RecordingWindowError::controls);
  return {};
}

// Refused when there is no snapshot, when the phase is not controllable, or when the dock counts
// the window as an editor, so a late request from the bar can't hide the quick editor.
WindowResult<> RecordingWindows::set_recording_control_visibility(bool visible) {
  constexpr auto fail = RecordingWindowError::controls;
  auto snapshot = host_.status();
  if (!snapshot || !*snapshot) return std::unexpected(fail);
  if (!is_controllable((*snapshot)->phase)) return std::unexpected(fail);
  if (host_.dock && host_.dock->is_editor(kControl)) return std::unexpected(fail);
  RecordingWindowShell& shell = *host_.shell;
  if (!shell.has_window(kControl)) return std::unexpected(fail);
  if (!(visible ? shell.show(kControl) : shell.hide(kControl))) return std::unexpected(fail);
  publish_recording_control_visibility(visible);
  return {};
}

// A failed event is ignored: the window has already changed by then, and callers report that
// change as successful.
void RecordingWindows::publish_recording_control_visibility(bool visible) {
  (void)host_.shell->emit(kVisibilityEvent, core::json::Json{{"visible", visible}});
}

bool RecordingWindows::recording_control_is_visible() {
  if (!host_.shell->has_window(kControl)) return false;
  // An unknown visibility counts as hidden.
  return host_.shell->is_visible(kControl).value_or(false);
}

WindowResult<> RecordingWindows::request_recording_cancel_confirmation() {
  auto snapshot = host_.status();
  if (!snapshot || !*snapshot || !is_live((*snapshot)->phase)) return std::unexpected(RecordingWindowError::controls);
  if (auto shown = set_recording_control_visibility(true); !shown) return shown;
  // The request is stored before the event goes out, so a page that answers the event by taking
  // the request finds it. If sending fails, the caller gets an error but the stored request is not
  // withdrawn.
  requests_.request((*snapshot)->session_id);
  if (!host_.shell->emit_to(kControl, "recording-cancel-confirmation-requested", nullptr))
    return std::unexpected(RecordingWindowError::controls);
  return {};
}

std::optional<std::string> RecordingWindows::take_recording_cancel_request() {
  auto snapshot = host_.status();
  // Taken before the checks, so a request is picked up even when it turns out to be stale. One
  // stored for session "a" yields nothing if the current session is "b" or is no longer live.
  std::optional<std::string> taken = requests_.take();
  if (!taken || !snapshot || !*snapshot) return std::nullopt;
  const auto& current = **snapshot;
  if (current.session_id != *taken || !is_live(current.phase)) return std::nullopt;
  return taken;
}

// Needs an existing control window and turns it into the editor step by step. A failure part way
// returns at once and does not undo the steps already made.
WindowResult<> RecordingWindows::present_completed_recording() {
  RecordingWindowShell& shell = *host_.shell;
  constexpr auto fail = RecordingWindowError::editor;
  if (!shell.has_window(kControl)) return std::unexpected(fail);
  // A bar that cannot become the editor where it stands (a Wayland layer
  // surface, above every window, never dragged, with no title bar) is replaced
  // by an ordinary window on the same page, which the steps below then form.
  if (!shell.takes_form(kControl, ControlForm::editor)) {
    shell.destroy(kControl);
    if (!shell.build_editor_window(host_.editor_title(), kControlBarSize)) return std::unexpected(fail);
  }
  if (auto shared = set_recording_window_sharing(kControl, SharingType::read_only); !shared) return shared;
  if (host_.dock) (void)host_.dock->enter_editor(kControl);
  (void)shell.set_in_taskbar(kControl, true);
  // The pointer's monitor comes first, then the one the window is on, then the primary. The
  // editor's size, minimum and position are all planned from this one choice.
  auto monitor = shell.monitor_under_pointer();
  if (!monitor) monitor = shell.monitor_of(kControl);
  if (!monitor) monitor = shell.primary_monitor();
  if (!monitor) return std::unexpected(fail);
  const EditorPlan plan = completed_editor_plan(*monitor);
  (void)shell.set_always_on_top(kControl, false);
  (void)shell.set_all_workspaces(kControl, false);
  // The bar is fixed in size, so resizing is allowed before the editor's minimum and size are set
  // below.
  if (!shell.set_resizable(kControl, true)) return std::unexpected(fail);
  (void)shell.set_decorations(kControl, true);
  if (!shell.set_shadow(kControl, true)) return std::unexpected(fail);
  (void)shell.set_maximizable(kControl, true);
  (void)shell.set_minimizable(kControl, true);
  (void)shell.set_title(kControl, host_.editor_title());
  if (!shell.set_min_size(kControl, plan.min_size) || !shell.set_inner_size(kControl, plan.size) ||
      !shell.move_outer(kControl, plan.position))
    return std::unexpected(fail);
  if (!host_.present(kControl) || !shell.focus_web_view(kControl)) return std::unexpected(fail);
  return {};
}

// False means there is nothing to focus: another session, a phase other than completed, or no
// window. An error means the editor is there but could not be brought up.
WindowResult<bool> RecordingWindows::focus_completed_video_editor(const std::string& session_id) {
  auto snapshot = host_.status();
  if (!snapshot || !*snapshot) return false;
  if ((*snapshot)->phase != RecordingPhase::completed || (*snapshot)->session_id != session_id) return false;
  if (!host_.shell->has_window(kControl)) return false;
  if (host_.dock && !host_.dock->enter_editor(kControl)) return std::unexpected(RecordingWindowError::editor);
  (void)host_.shell->set_in_taskbar(kControl, true);
  if (!host_.present(kControl)) return std::unexpected(RecordingWindowError::editor);
  return true;
}

void RecordingWindows::recording_completed(const std::string& session_id) {
  {
    std::lock_guard lock(archive_mutex_);
    // Repeated reports of the same completed session stop here, so it is filed and presented once.
    // Just the latest session is remembered, and the lock is released before the work is handed
    // on.
    if (presented_session_ == session_id) return;
    presented_session_ = session_id;
  }
  host_.offload([self = shared_from_this(), session_id] {
    // The status is read again on the worker, since the session may have been replaced or changed
    // phase before the job ran. The captured `self` keeps this object alive until then.
    auto snapshot = self->host_.status();
    if (!snapshot || !*snapshot || (*snapshot)->session_id != session_id ||
        (*snapshot)->phase != RecordingPhase::completed)
      return;
    // A failed filing does not hold back the editor. The session is simply not recorded as
    // archived, so closing the editor tries the filing again.
    if (self->host_.archive(**snapshot)) {
      std::lock_guard lock(self->archive_mutex_);
      self->archived_.insert(session_id);
    }
    // Back to the main thread, because the shell's windows may be used only there.
    self->host_.post_main([self] { (void)self->present_completed_recording(); });
  });
}

// Unlike the bar, an old border is not reset: it is asked to close and a new one is built for this
// rect. Realizing and showing are separate calls that must follow in that order.
std::expected<void, BorderError> RecordingWindows::open_recording_border(LogicalRect rect) {
  close_recording_border();
  if (!host_.shell->build_border(kBorderTitle, rect)) return std::unexpected(BorderError::not_built);
  return {};
}

std::expected<void, BorderError> RecordingWindows::realize_recording_border() {
  if (!host_.shell->realize(kBorderLabel)) return std::unexpected(BorderError::not_built);
  return {};
}

std::expected<void, BorderError> RecordingWindows::show_recording_border() {
  // Click-through is set before showing, so the border does not catch clicks meant for the windows
  // below it, and a border that can't be made click-through is not shown.
  if (!host_.shell->ignore_cursor_events(kBorderLabel) || !host_.shell->show(kBorderLabel))
    return std::unexpected(BorderError::not_shown);
  return {};
}

void RecordingWindows::close_recording_border() {
  if (host_.shell->has_window(kBorderLabel)) host_.shell->close(kBorderLabel);
}

// Answers whether a window may close now. Other labels, a missing snapshot, an unfinished
// recording and one without a result all pass. For a completed result not yet filed, the close is
// refused and filing is started.
bool RecordingWindows::recording_result_close_allowed(const std::string& label) {
  if (label != kControl) return true;
  auto snapshot = host_.status();
  if (!snapshot || !*snapshot) return true;
  const types::RecordingSnapshot& current = **snapshot;
  if (current.phase != RecordingPhase::completed || !current.result) return true;
  {
    std::lock_guard lock(archive_mutex_);
    // A session whose filing failed here may close as well; otherwise a lasting failure would keep
    // the editor open for good.
    if (archived_.contains(current.session_id) || unarchived_.contains(current.session_id)) return true;
    // While a filing started here is running, further close requests are refused without starting
    // a second one.
    if (archiving_) return false;
    archiving_ = true;
  }
  // Filing into the history touches the database and the files, so it runs off
  // the main thread; the close that was refused here is asked again after it.
  host_.offload([self = shared_from_this(), completed = current] {
    const bool archived = self->host_.archive(completed);
    self->host_.post_main([self, archived, session = completed.session_id] {
      {
        std::lock_guard lock(self->archive_mutex_);
        self->archiving_ = false;
        if (archived) self->archived_.insert(session);
        else self->unarchived_.insert(session);
      }
      // Runs after the lock is released, because the close filter can come back into
      // recording_result_close_allowed, which takes the same mutex. After a failed filing the
      // window stays open, and the next close request goes through.
      if (archived) self->host_.shell->close(kControl);
    });
  });
  return false;
}

}  // namespace velmora::recording::windows

#pragma once
// What the tray menu and the global shortcuts start in other parts of the
// application: captures, recording control, windows, the clipboard and the exit.
// Start-up provides the implementation over the running shell; tests give a
// fake. Every operation reports failure by its result and never throws.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "capture/overlay/capture_labels.h"
#include "recording/types/snapshot.h"

namespace velmora::lifecycle::tray {

enum class RecordingControl { pause, resume, stop, cancel };

class DesktopActions {
 public:
  virtual ~DesktopActions() = default;
  using Phase = recording::types::RecordingPhase;

  // Returns at once; the capture start reports its own outcome.
  virtual void spawn_capture_request(capture::overlay::CaptureWorkflow workflow, bool repeat_last_region) = 0;

  // The phase of the current recording session; none without a session, an
  // error when the provider's state cannot be read.
  virtual std::expected<std::optional<Phase>, std::string> recording_phase() = 0;
  // Sends `control` to the active session, entering `entering`; false when
  // refused.
  virtual bool send_recording_control(RecordingControl control, Phase entering) = 0;
  virtual bool recording_controls_visible() = 0;
  virtual bool set_recording_controls_visible(bool visible) = 0;
  virtual bool request_recording_cancel_confirmation() = 0;
  virtual void close_recording_border_window() = 0;

  virtual bool open_history_window() = 0;
  virtual bool open_quick_history_window() = 0;
  virtual bool open_settings_window() = 0;
  // Leaves the permission help for the coordinator, shows it and tells it.
  virtual void show_permission_help() = 0;
  // The newest screenshot whose file exists, onto the clipboard; silent.
  virtual void copy_last_capture() = 0;

  // Main thread: the open web-view windows and their changes.
  virtual std::vector<std::string> window_labels() = 0;
  virtual bool set_window_title(const std::string& label, const std::string& title) = 0;
  // A pin is hidden and leaves the dock bookkeeping.
  virtual bool hide_pin(const std::string& label) = 0;
  // A pin takes the pointer again at full opacity and is presented.
  virtual bool restore_pin(const std::string& label) = 0;

  // Ends the event loop with `code`.
  virtual void quit(int code) = 0;
};

}  // namespace velmora::lifecycle::tray

#pragma once
// The recording windows on X11 over the desktop shell's GTK windows.
//
// The control bar is a managed top-level window, because it later becomes the
// decorated quick editor: while it is the bar it has no decorations, never takes
// the focus, is kept above and sticky, and stays out of the taskbar and pager;
// without a compositing manager its bounding shape is the page's rounded panel.
// The border is override-redirect (never focused, on every workspace), its input
// shape is empty so clicks reach the windows below, and its bounding shape is
// just the ring, so the helper's screen stream repaints only the ring. Both
// carry _VELMORA_CAPTURE_SHARING, which the helper reads to keep them out of
// the recorded frames.

#include <map>
#include <memory>
#include <string>

#include "recording/windows/recording_window_shell.h"

namespace velmora::shell {
class Application;
}

namespace velmora::recording::windows::linux_platform {

class X11RecordingWindowShell final : public RecordingWindowShell {
 public:
  explicit X11RecordingWindowShell(shell::Application& app) : app_(app) {}

  bool has_window(const std::string& label) override;
  bool build_control_bar(const std::string& title, LogicalSize size) override;
  bool build_border(const std::string& title, LogicalRect rect) override;
  bool ignore_cursor_events(const std::string& label) override;
  bool set_sharing(const std::string& label, SharingType sharing) override;
  bool leave_full_screen(const std::string& label) override;
  bool unmaximize(const std::string& label) override;
  bool set_min_size(const std::string& label, std::optional<LogicalSize> size) override;
  bool set_resizable(const std::string& label, bool resizable) override;
  bool set_shadow(const std::string& label, bool shadow) override;
  bool set_maximizable(const std::string& label, bool maximizable) override;
  bool set_minimizable(const std::string& label, bool minimizable) override;
  bool set_decorations(const std::string& label, bool decorated) override;
  bool set_always_on_top(const std::string& label, bool on_top) override;
  bool set_all_workspaces(const std::string& label, bool all) override;
  bool set_in_taskbar(const std::string& label, bool shown) override;
  bool set_title(const std::string& label, const std::string& title) override;
  bool set_inner_size(const std::string& label, LogicalSize size) override;
  bool move_outer(const std::string& label, PhysicalPoint position) override;
  bool show(const std::string& label) override;
  bool hide(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) override;
  bool focus_web_view(const std::string& label) override;
  void close(const std::string& label) override;
  std::optional<MonitorInfo> monitor_under_pointer() override;
  std::optional<MonitorInfo> monitor_of(const std::string& label) override;
  std::optional<MonitorInfo> primary_monitor() override;
  bool emit(const std::string& event, const core::json::Json& payload) override;
  bool emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) override;

 private:
  struct Functions {
    bool maximizable = true;
    bool minimizable = true;
  };
  bool apply_functions(const std::string& label);

  shell::Application& app_;
  std::map<std::string, Functions> functions_;  // main thread only
};

std::shared_ptr<RecordingWindowShell> make_x11_recording_window_shell(shell::Application& app);

}  // namespace velmora::recording::windows::linux_platform

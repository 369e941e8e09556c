#pragma once
// What window presentation asks of the desktop shell, by window label. Main
// thread only, like every window request; tests use a fake that records the
// requests and fires the timer by hand.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/window_options.h"
#include "shell/window_presentation/geometry.h"

namespace velmora::shell::window_presentation {

struct Rgba {
  std::uint8_t red, green, blue, alpha;
  bool operator==(const Rgba&) const = default;
};

// The shell's own failure; callers turn it into their error.
struct ShellFailure {
  std::string what;
};

template <class T = void>
using ShellResult = std::expected<T, ShellFailure>;

class PresentationShell {
 public:
  virtual ~PresentationShell() = default;

  virtual bool has_window(const std::string& label) = 0;
  // Builds the window hidden and unfocused, with `options.bootstrap_script` at
  // document start in the main frame.
  virtual ShellResult<> build(const shell::WindowOptions& options) = 0;
  virtual void destroy(const std::string& label) = 0;

  // The desktop's appearance as it applies to the window (theme "system").
  virtual ShellResult<bool> prefers_dark(const std::string& label) = 0;
  // The window's and its web view's background.
  virtual ShellResult<> set_background(const std::string& label, Rgba colour) = 0;

  virtual ShellResult<PhysicalRect> outer_rect(const std::string& label) = 0;
  virtual ShellResult<std::vector<MonitorInfo>> monitors() = 0;
  virtual std::optional<MonitorInfo> monitor_under_pointer() = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  virtual ShellResult<> move_outer(const std::string& label, PhysicalPoint position) = 0;
  virtual ShellResult<> set_min_inner_size(const std::string& label, LogicalSize size) = 0;
  virtual ShellResult<> set_inner_size(const std::string& label, LogicalSize size) = 0;
  virtual ShellResult<> centre(const std::string& label) = 0;

  // Puts the window on the workspace the user is looking at, where the window
  // manager has workspaces.
  virtual ShellResult<> move_to_current_workspace(const std::string& label) = 0;
  virtual ShellResult<> show(const std::string& label) = 0;
  virtual ShellResult<> unminimize(const std::string& label) = 0;
  // Raises and activates the window with the current event time and gives its
  // web view keyboard focus.
  virtual ShellResult<> focus_step(const std::string& label) = 0;
  virtual ShellResult<> focus(const std::string& label) = 0;
  virtual ShellResult<bool> is_visible(const std::string& label) = 0;

  // Runs `task` on the main thread once `delay` has passed.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace velmora::shell::window_presentation

/*
 * Keeps one entry per window label in a map, which requests such as sizing, moving and showing
 * change at once, so a test reads the outcome from the public fields. Those requests look the
 * label up with at() and throw for a window that was never built. A request that can be made to
 * fail checks the switch before it changes anything, so a failure leaves the entry as it was.
 * Delayed tasks wait in a queue until the test calls fire_timers. Only some requests are logged,
 * so an empty log does not prove that nothing was asked.
 */
#pragma once
// A desktop shell that records what window presentation asks of it, with one
// 1440 x 900 monitor, a timer that fires only when the test says so, and
// switches to make any one request fail.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/window_presentation/presentation_shell.h"

namespace velmora::shell::window_presentation::testing {

struct FakeWindow {
  shell::WindowOptions options;
  bool visible = false;
  std::optional<Rgba> background;
  PhysicalPoint position;
  LogicalSize size;
  LogicalSize min_size;
};

class FakePresentationShell final : public PresentationShell {
 public:
  std::map<std::string, FakeWindow> windows;
  std::vector<std::string> log;  // "build settings", "show settings", ...
  // The delays are stored for tests to compare; fire_timers runs the tasks without regard to them.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  // Consulted by build, set_background, set_inner_size and show. Any other name in the set has no
  // effect.
  std::set<std::string> failing;  // request names that fail ("show", "set_background", ...)
  // Both rectangles are equal and the scale is 1, so points and pixels are the same number in
  // tests that use this layout.
  std::vector<MonitorInfo> layout{{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 1.0}};
  bool dark_desktop = false;
  bool hide_on_failure = true;

  void fire_timers() {
    // The queue is moved out first because a task may call after() while the loop runs, which
    // would otherwise grow the vector being walked. Timers added that way wait for the next call.
    auto due = std::move(timers);
    timers.clear();
    for (auto& [delay, task] : due) task();
  }

  bool has_window(const std::string& label) override { return windows.contains(label); }
  ShellResult<> build(const shell::WindowOptions& options) override {
    if (auto failed = fail("build", options.label)) return *failed;
    FakeWindow window;
    window.options = options;
    window.size = {static_cast<double>(options.width), static_cast<double>(options.height)};
    // Building a label again replaces its whole entry, so visibility, background, position and
    // minimum size return to their defaults.
    windows[options.label] = window;
    return {};
  }
  // Nobody is told that the window is gone. A test that needs the report passes it on itself with
  // forget_window.
  void destroy(const std::string& label) override {
    log.push_back("destroy " + label);
    windows.erase(label);
  }
  ShellResult<bool> prefers_dark(const std::string&) override { return dark_desktop; }
  ShellResult<> set_background(const std::string& label, Rgba colour) override {
    if (auto failed = fail("set_background", label)) return *failed;
    windows.at(label).background = colour;
    return {};
  }
  ShellResult<PhysicalRect> outer_rect(const std::string& label) override {
    const FakeWindow& w = windows.at(label);
    // The window has no frame here: the inner size serves as the outer one, taken as pixels with
    // fractions cut off. That holds only while the scale is 1.
    return PhysicalRect{w.position.x, w.position.y, static_cast<int>(w.size.width), static_cast<int>(w.size.height)};
  }
  ShellResult<std::vector<MonitorInfo>> monitors() override { return layout; }
  std::optional<MonitorInfo> monitor_under_pointer() override {
    // The first monitor of the layout counts as the one under the pointer and as the primary one;
    // an empty layout gives neither.
    return layout.empty() ? std::nullopt : std::optional(layout[0]);
  }
  std::optional<MonitorInfo> primary_monitor() override { return monitor_under_pointer(); }
  ShellResult<> move_outer(const std::string& label, PhysicalPoint position) override {
    log.push_back("move " + label);
    windows.at(label).position = position;
    return {};
  }
  ShellResult<> set_min_inner_size(const std::string& label, LogicalSize size) override {
    windows.at(label).min_size = size;
    return {};
  }
  ShellResult<> set_inner_size(const std::string& label, LogicalSize size) override {
    if (auto failed = fail("set_inner_size", label)) return *failed;
    windows.at(label).size = size;
    return {};
  }
  ShellResult<> centre(const std::string& label) override { return note("centre", label); }
  ShellResult<> move_to_current_workspace(const std::string& label) override { return note("workspace", label); }
  ShellResult<> show(const std::string& label) override {
    if (auto failed = fail("show", label)) return *failed;
    windows.at(label).visible = true;
    return note("show", label);
  }
  ShellResult<> unminimize(const std::string& label) override { return note("unminimize", label); }
  ShellResult<> focus_step(const std::string& label) override { return note("focus_step", label); }
  ShellResult<> focus(const std::string& label) override { return note("focus", label); }
  ShellResult<bool> is_visible(const std::string& label) override { return windows.at(label).visible; }
  void after(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers.emplace_back(delay, std::move(task));
  }

 private:
  // An empty result means the request may go on; otherwise it holds the failure for the caller to
  // return. With "show" in failing, show("settings") logs "show failed settings" and the window
  // stays hidden.
  std::optional<ShellResult<>> fail(const std::string& request, const std::string& label) {
    if (!failing.contains(request)) return std::nullopt;
    log.push_back(request + " failed " + label);
    return std::unexpected(ShellFailure{request + " failed"});
  }
  ShellResult<> note(const std::string& request, const std::string& label) {
    log.push_back(request + " " + label);
    return {};
  }
};

}  // namespace velmora::shell::window_presentation::testing

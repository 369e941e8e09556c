/*
 * Stands in for the real window shell by keeping window labels in sets and logging calls as
 * strings. Build calls add a label, and most setters go through step(), which logs the call and
 * succeeds if the window exists and the step is not set to fail. Tests can therefore compare the
 * order of steps, force a failure at a chosen one, and look at which windows exist or are visible
 * afterwards.
 */
#pragma once
// A recording window shell that records every step and fails the steps it is
// told to.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recording/windows/recording_window_shell.h"

namespace velmora::recording::windows::testing {

// Records every step as "<step> <label> <value>" and fails the steps named in
// `failing` (by step name alone).
class FakeShell final : public RecordingWindowShell {
 public:
  std::vector<std::string> steps;
  // Holds the names given to step(), such as "min-size" or "click-through". "build" applies to
  // both the control bar and the border, while "build-editor" is separate.
  std::set<std::string> failing;
  std::set<std::string> windows;
  std::set<std::string> visible;
  // Set this to nullopt to act as if no monitor were found under the pointer; primary starts out
  // that way.
  std::optional<MonitorInfo> pointer_monitor = MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1};
  std::optional<MonitorInfo> primary;
  std::vector<std::string> closes;
  // As under a compositor with wlr-layer-shell: the bar is a layer surface and
  // the editor an ordinary window, each held to the form it was built in.
  bool layer_shell = false;
  std::optional<ControlForm> built_as;

  // Logs before it decides, so a failed step or one on a missing window still appears in steps. An
  // empty value adds no trailing space.
  bool step(const std::string& name, const std::string& label, const std::string& value = "") {
    steps.push_back(name + " " + label + (value.empty() ? "" : " " + value));
    return windows.contains(label) && !failing.contains(name);
  }
  static std::string flag(bool on) { return on ? "on" : "off"; }
  // Fractions are cut, not rounded: 300.7 by 80.2 becomes "300x80".
  static std::string size(LogicalSize s) { return std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)); }

  bool has_window(const std::string& label) override { return windows.contains(label); }
  bool build_control_bar(const std::string& title, LogicalSize s) override {
    // Returns before the window is added, so a failed build leaves neither a window nor a log
    // entry.
    if (failing.contains("build")) return false;
    windows.insert(kControlLabel);
    built_as = ControlForm::bar;
    return step("build", kControlLabel, title + " " + size(s));
  }
  bool takes_form(const std::string& label, ControlForm form) override {
    // Without layer_shell an existing window takes either form. With it, a window built as the bar
    // refuses the editor form, and a caller has to destroy and build again to change.
    return windows.contains(label) && (!layer_shell || built_as == form);
  }
  bool build_editor_window(const std::string& title, LogicalSize s) override {
    if (failing.contains("build-editor")) return false;
    windows.insert(kControlLabel);
    built_as = ControlForm::editor;
    return step("build-editor", kControlLabel, title + " " + size(s));
  }
  void destroy(const std::string& label) override {
    // Logged directly because there is no result to report; the label goes even if "destroy" is in
    // failing.
    steps.push_back("destroy " + label);
    windows.erase(label);
    visible.erase(label);
  }
  bool build_border(const std::string& title, LogicalRect) override {
    windows.insert(kBorderLabel);
    return step("build", kBorderLabel, title);
  }
  bool realize(const std::string& label) override { return step("realize", label); }
  bool ignore_cursor_events(const std::string& label) override { return step("click-through", label); }
  bool set_sharing(const std::string& label, SharingType sharing) override {
    return step("sharing", label, std::to_string(static_cast<int>(sharing)));
  }
  bool leave_full_screen(const std::string& label) override { return step("unfullscreen", label); }
  bool unmaximize(const std::string& label) override { return step("unmaximize", label); }
  bool set_min_size(const std::string& label, std::optional<LogicalSize> s) override {
    // Clearing the minimum is logged as "none", so it differs from a minimum of 0x0.
    return step("min-size", label, s ? size(*s) : "none");
  }
  bool set_resizable(const std::string& label, bool on) override { return step("resizable", label, flag(on)); }
  bool set_shadow(const std::string& label, bool on) override { return step("shadow", label, flag(on)); }
  bool set_maximizable(const std::string& label, bool on) override { return step("maximizable", label, flag(on)); }
  bool set_minimizable(const std::string& label, bool on) override { return step("minimizable", label, flag(on)); }
  bool set_decorations(const std::string& label, bool on) override { return step("decorations", label, flag(on)); }
  bool set_always_on_top(const std::string& label, bool on) override { return step("on-top", label, flag(on)); }
  bool set_all_workspaces(const std::string& label, bool on) override {
    return step("all-workspaces", label, flag(on));
  }
  bool set_in_taskbar(const std::string& label, bool on) override { return step("taskbar", label, flag(on)); }
  bool set_title(const std::string& label, const std::string& title) override { return step("title", label, title); }
  bool set_inner_size(const std::string& label, LogicalSize s) override { return step("size", label, size(s)); }
  bool move_outer(const std::string& label, PhysicalPoint p) override {
    return step("move", label, std::to_string(p.x) + "," + std::to_string(p.y));
  }
  bool show(const std::string& label) override {
    bool ok = step("show", label);
    // Visibility changes only if the step succeeded, so a failed show leaves the window as it was;
    // hide works the same way.
    if (ok) visible.insert(label);
    return ok;
  }
  bool hide(const std::string& label) override {
    bool ok = step("hide", label);
    if (ok) visible.erase(label);
    return ok;
  }
  std::optional<bool> is_visible(const std::string& label) override {
    // Unknown for a missing window, which differs from false for a hidden one.
    if (!windows.contains(label)) return std::nullopt;
    return visible.contains(label);
  }
  bool focus_web_view(const std::string& label) override { return step("focus", label); }
  void close(const std::string& label) override {
    closes.push_back(label);
    // Closing removes only the border. The control window stays until destroy, and closes are kept
    // in their own list, not in steps.
    if (label == kBorderLabel) windows.erase(label);
  }
  std::optional<MonitorInfo> monitor_under_pointer() override { return pointer_monitor; }
  std::optional<MonitorInfo> monitor_of(const std::string&) override { return std::nullopt; }
  std::optional<MonitorInfo> primary_monitor() override { return primary; }
  bool emit(const std::string& event, const core::json::Json& payload) override {
    // Bypasses step(), as no window is named: it succeeds even with no windows and logs the
    // payload, whereas emit_to needs its window and logs only the event name.
    steps.push_back("emit " + event + " " + payload.dump());
    return true;
  }
  bool emit_to(const std::string& label, const std::string& event, const core::json::Json&) override {
    return step("emit-to", label, event);
  }
};

}  // namespace velmora::recording::windows::testing

/*
 * Maps shell events (exit, opened links, window close and destruction, menu choices, a second
 * launch) to calls on the services interface. The small decisions are plain functions of their
 * arguments, such as the exit veto and the choice of the window to bring forward, while the
 * handlers around them gather the input and act on the result. Closing and destroying are separate
 * events: a close request may be vetoed, whereas destruction only runs clean-up steps. The only
 * lasting data is a constant menu table.
 */
#include "lifecycle/shell_events/event_handlers.h"

#include <algorithm>
#include <exception>

#include "core/log.h"

namespace velmora::lifecycle::shell_events {
namespace {

constexpr std::string_view kCoordinator = "coordinator";
constexpr std::string_view kScrollCapture = "scroll-capture";
constexpr std::string_view kHistoryEditorPrefix = "history-editor-";
constexpr std::string_view kLinkPrefix = "velmora:";
constexpr std::string_view kShowCoordinator = "--show-coordinator";

bool contains(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// A clean-up step that throws must not leave the later steps undone: each of
// them frees something the next window of that label would trip over.
void run_step(const char* name, const std::function<void(const std::string&)>& step, const std::string& label) {
  // Calling an empty `std::function` would throw, and the handler below would then log a failure
  // for a step that was merely not set.
  if (!step) return;
  try {
    step(label);
  } catch (const std::exception& error) {
    core::log::line("window-cleanup-failed", {{"step", name}, {"label", label}, {"error", error.what()}});
  } catch (...) {
    core::log::line("window-cleanup-failed", {{"step", name}, {"label", label}});
  }
}

}  // namespace

bool exit_vetoed(std::optional<int> exit_code, std::size_t web_view_count) {
  // Only the presence of a code counts, not its value: no code with 0 web views is vetoed, while
  // code 0 with 0 web views exits, as does no code with 2 web views.
  return !exit_code.has_value() && web_view_count == 0;
}

void urls_opened(ShellServices& services, const std::vector<std::string>& urls) {
  if (urls.size() == 1) {
    services.dispatch_link(urls.front());
  } else {
    services.report_failure();
  }
}

bool close_requested(ShellServices& services, const std::string& label) {
  // Asked for every label, the coordinator included, and before anything is destroyed, so a
  // refusal leaves the window as it is.
  if (!services.recording_result_close_allowed(label)) return false;
  if (label == kCoordinator) {
    services.destroy_window(label);
    // The window has already been destroyed by the call above, so the ordinary close is vetoed.
    return false;
  }
  return true;
}

void window_destroyed(const WindowTeardown& teardown, const std::string& label) {
  if (label == kScrollCapture) run_step("scroll-capture", teardown.scroll_capture, label);
  run_step("editor-pointer", teardown.editor_pointer, label);
  run_step("hdr-preview", teardown.hdr_preview, label);
  run_step("readiness", teardown.readiness, label);
  run_step("history-editor", teardown.history_editor, label);
  run_step("capture-overlay", teardown.capture_overlay, label);
  run_step("dock-editor", teardown.dock_editor, label);
  run_step("dock-window", teardown.dock_window, label);
}

const std::vector<OwnMenuItem>& own_menu_items() {
  using shell::SettingsRouteRequest;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. The ids and routes are views of string literals and need no owner.
  static const std::vector<OwnMenuItem> items{
      {"application-check-for-updates", "index.html?view=settings&section=updates&check=1",
       SettingsRouteRequest{SettingsRouteRequest::Update{}}},
      {"application-diagnostics", "index.html?view=settings&section=diagnostics",
       SettingsRouteRequest{SettingsRouteRequest::Section{"diagnostics"}}},
      {"application-keyboard-shortcuts", "index.html?view=settings&section=shortcuts",
       SettingsRouteRequest{SettingsRouteRequest::Section{"shortcuts"}}},
      {"application-settings", "index.html?view=settings", SettingsRouteRequest{SettingsRouteRequest::None{}}},
  };
  return items;
}

void menu_event(ShellServices& services, std::string_view id) {
  // Pin controls come before the recording check below, so they keep working while a recording is
  // active.
  if (services.dispatch_pin_control(id)) return;
  const auto& items = own_menu_items();
  auto item = std::find_if(items.begin(), items.end(), [id](const OwnMenuItem& own) { return own.id == id; });
  if (item == items.end()) return;
  // Checked again here: the item may have been chosen just before the
  // recording state disabled it.
  if (services.recording_active()) return;
  services.open_settings_window_route(std::string(item->route), item->request);
}

std::string second_launch_target(const std::vector<std::string>& labels, bool show_coordinator) {
  if (show_coordinator) return std::string(kCoordinator);
  // The order is the priority: with both "recording-control" and "settings" open, the recording
  // control wins. These windows also come before history editors.
  for (std::string_view exact : {"recording-control", "scroll-capture"}) {
    if (contains(labels, exact)) return std::string(exact);
  }
  // std::string compares byte-wise as unsigned char, a prefix sorting first.
  const std::string* editor = nullptr;
  for (const std::string& label : labels) {
    // Labels arrive in no fixed order, so the smallest is picked to make the choice repeatable.
    // The comparison is textual: "history-editor-10" comes before "history-editor-2".
    if (label.starts_with(kHistoryEditorPrefix) && (editor == nullptr || label < *editor)) editor = &label;
  }
  if (editor != nullptr) return *editor;
  for (std::string_view exact : {"history", "settings"}) {
    if (contains(labels, exact)) return std::string(exact);
  }
  // Unlike the choices found in the list above, the coordinator is returned whether or not it is
  // open; the caller has to check.
  return std::string(kCoordinator);
}

void focus_existing_instance(ShellServices& services, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.starts_with(kLinkPrefix)) {
      services.dispatch_link(argument);
      // A link ends the handling even when `--show-coordinator` is also among the arguments, and
      // later links are ignored.
      return;
    }
  }
  // One snapshot serves both the choice of the target and the test for its presence, so the two
  // cannot disagree.
  const std::vector<std::string> labels = services.window_labels();
  const bool show_coordinator = contains(arguments, kShowCoordinator);
  const std::string target = second_launch_target(labels, show_coordinator);
  if (contains(labels, target)) {
    services.present_interactive_window(target);
  } else {
    // Only the coordinator can be missing here, since any other target was taken from `labels`.
    // That is why building the coordinator is the right fallback.
    services.show_coordinator_window();
  }
}

}  // namespace velmora::lifecycle::shell_events

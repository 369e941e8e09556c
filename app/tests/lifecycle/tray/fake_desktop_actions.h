/*
 * Test double that appends commands as short strings to one ordered list and answers queries from
 * public fields the test sets. Comparing the whole list checks the order of calls as well as their
 * arguments. Queries and title changes leave no entry in it.
 */
#pragma once
// Desktop actions that record what was asked of them.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lifecycle/tray/desktop_actions.h"

namespace velmora::lifecycle::tray::testing {

class FakeActions final : public DesktopActions {
 public:
  void spawn_capture_request(capture::overlay::CaptureWorkflow workflow, bool repeat) override {
    // The workflow is written as its enum number: workflow 0 gives capture:0, or capture:0:repeat
    // when repeat is set.
    calls.push_back(std::string("capture:") + std::to_string(static_cast<int>(workflow)) + (repeat ? ":repeat" : ""));
  }
  std::expected<std::optional<Phase>, std::string> recording_phase() override {
    // Wins over phase. An empty phase is a successful answer with no recording, while this is a
    // failed read.
    if (phase_fails) return std::unexpected(std::string("poisoned"));
    return phase;
  }
  bool send_recording_control(RecordingControl control, Phase entering) override {
    // Recorded before the answer is given, so a refused send shows up in the list too.
    calls.push_back("send:" + std::to_string(static_cast<int>(control)) + ":" +
                    std::string(recording::types::phase_word(entering)));
    return send_succeeds;
  }
  bool recording_controls_visible() override { return controls_visible; }
  bool set_recording_controls_visible(bool visible) override {
    // Leaves controls_visible alone; a test that needs the new visibility sets the field itself.
    calls.push_back(visible ? "controls:show" : "controls:hide");
    return true;
  }
  bool request_recording_cancel_confirmation() override {
    calls.push_back("cancel-confirmation");
    return true;
  }
  void close_recording_border_window() override { calls.push_back("close-border"); }
  bool open_history_window() override { return note("history"); }
  bool open_quick_history_window() override { return note("history-quick"); }
  bool open_settings_window() override { return note("settings"); }
  void show_permission_help() override { calls.push_back("permission-help"); }
  void copy_last_capture() override { calls.push_back("copy-last"); }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (const auto& [label, title] : titles) out.push_back(label);
    return out;
  }
  bool set_window_title(const std::string& label, const std::string& title) override {
    // The map also stands for the open windows, since window_labels returns its keys; titling a
    // new label therefore adds a window.
    titles[label] = title;
    return true;
  }
  // note comes first and returns true, so a pin in failing_pins is still recorded before the call
  // reports failure.
  bool hide_pin(const std::string& label) override { return note("hide:" + label) && !failing_pins.contains(label); }
  bool restore_pin(const std::string& label) override {
    return note("restore:" + label) && !failing_pins.contains(label);
  }
  void quit(int code) override { calls.push_back("quit:" + std::to_string(code)); }

  bool note(std::string call) {
    calls.push_back(std::move(call));
    return true;
  }

  std::vector<std::string> calls;
  std::optional<Phase> phase;
  bool phase_fails = false;
  bool send_succeeds = true;
  bool controls_visible = false;
  std::map<std::string, std::string> titles;
  std::set<std::string> failing_pins;
};

}  // namespace velmora::lifecycle::tray::testing

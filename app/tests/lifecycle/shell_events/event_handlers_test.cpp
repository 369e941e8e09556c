// The run, window and menu handlers and the second launch, driven through a
// fake shell that records every request.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "lifecycle/shell_events/event_handlers.h"

namespace velmora::lifecycle::shell_events {
namespace {

// Requests go into one list in the order they arrive, so a test compares order and content at
// once. The two plain queries, window_labels and recording_active, leave no entry.
class FakeShell final : public ShellServices {
 public:
  std::vector<std::string> labels;
  bool close_allowed = true;
  bool recording = false;
  std::vector<std::string> calls;

  std::vector<std::string> window_labels() override { return labels; }
  void dispatch_link(std::string_view text) override { calls.push_back("link " + std::string(text)); }
  void report_failure() override { calls.push_back("failure"); }
  bool recording_result_close_allowed(const std::string& label) override {
    calls.push_back("close allowed? " + label);
    return close_allowed;
  }
  void destroy_window(const std::string& label) override { calls.push_back("destroy " + label); }
  // An id without the prefix is declined and not logged, so the caller goes on to its own items
  // and an unknown id leaves the list empty.
  bool dispatch_pin_control(std::string_view id) override {
    if (!id.starts_with("pin-control:")) return false;
    calls.push_back("pin " + std::string(id));
    return true;
  }
  bool recording_active() override { return recording; }
  void open_settings_window_route(const std::string& route, const shell::SettingsRouteRequest& request) override {
    // Turns the request into a short word for the log. Whatever is neither None nor Update must
    // have a name member, or the visitor does not compile.
    std::string kind = std::visit(
        [](const auto& value) -> std::string {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, shell::SettingsRouteRequest::None>) {
            return "none";
          } else if constexpr (std::is_same_v<T, shell::SettingsRouteRequest::Update>) {
            return "update";
          } else {
            return "section " + value.name;
          }
        },
        request.value);
    calls.push_back("settings " + route + " (" + kind + ")");
  }
  // Succeeds only for a window that is in labels, as a window that is not open cannot be brought
  // forward.
  bool present_interactive_window(const std::string& label) override {
    calls.push_back("present " + label);
    return std::find(labels.begin(), labels.end(), label) != labels.end();
  }
  void show_coordinator_window() override { calls.push_back("show coordinator"); }
};

using Calls = std::vector<std::string>;

// An exit that carries a code goes through, even code 0 with no web view left. Without a code it
// is refused at zero web views, so closing the last window does not end the program.
TEST(RunEvents, AnExitWithoutCodeIsRefusedOnlyWhenNoWebViewIsLeft) {
  EXPECT_TRUE(exit_vetoed(std::nullopt, 0));
  EXPECT_FALSE(exit_vetoed(std::nullopt, 1));
  EXPECT_FALSE(exit_vetoed(0, 0));
  EXPECT_FALSE(exit_vetoed(3, 2));
}

TEST(RunEvents, ExactlyOneOpenedUrlIsDispatched) {
  struct Case {
    std::vector<std::string> urls;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {{"velmora://history/open"}, {"link velmora://history/open"}},
      {{"velmora://nope"}, {"link velmora://nope"}},
      {{}, {"failure"}},
      {{"velmora://history/open", "velmora://capture/area"}, {"failure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urls.size());
    FakeShell shell;
    urls_opened(shell, c.urls);
    EXPECT_EQ(shell.calls, c.calls);
  }
}

// The shell is asked about the recording result before anything else, whatever the label, and a
// refusal keeps the recording control open.
TEST(WindowEvents, CloseRequests) {
  struct Case {
    std::string label;
    bool archive_ok;
    bool allowed;
    Calls calls;
  };
  // The coordinator's close is turned down, but the window is destroyed directly instead. The
  // label has to match in full, so coordinator-2 closes in the normal way.
  const std::vector<Case> cases = {
      {"history", true, true, {"close allowed? history"}},
      {"recording-control", true, true, {"close allowed? recording-control"}},
      {"recording-control", false, false, {"close allowed? recording-control"}},
      {"coordinator", true, false, {"close allowed? coordinator", "destroy coordinator"}},
      {"coordinator-2", true, true, {"close allowed? coordinator-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeShell shell;
    shell.close_allowed = c.archive_ok;
    EXPECT_EQ(close_requested(shell, c.label), c.allowed);
    EXPECT_EQ(shell.calls, c.calls);
  }
}

TEST(WindowEvents, EveryDestroyRunsTheCleanUpInOrderAndAFailingStepStopsNone) {
  Calls steps;
  // Makes a step that logs itself before it throws, so a failing step still shows up in the list.
  // The name and flag are copied because the returned function outlives this call; the list is
  // shared by reference.
  auto step = [&steps](std::string name, bool throws = false) {
    return [&steps, name, throws](const std::string& label) {
      steps.push_back(name + " " + label);
      if (throws) throw std::runtime_error("step failed");
    };
  };
  // The steps are given by position, so their order here must follow the members of
  // WindowTeardown. The second and the sixth throw, which puts working steps after each failure.
  WindowTeardown teardown{step("scroll"),         step("pointer", true), step("hdr"),  step("readiness"),
                          step("history-editor"), step("overlay", true), step("dock-editor"), step("dock-window")};

  window_destroyed(teardown, "scroll-capture");
  EXPECT_EQ(steps, (Calls{"scroll scroll-capture", "pointer scroll-capture", "hdr scroll-capture",
                          "readiness scroll-capture", "history-editor scroll-capture", "overlay scroll-capture",
                          "dock-editor scroll-capture", "dock-window scroll-capture"}));

  steps.clear();
  // The scroll step is absent this time: it runs for the scroll-capture window, while the other
  // seven also run for this label.
  window_destroyed(teardown, "history-editor-1");
  EXPECT_EQ(steps, (Calls{"pointer history-editor-1", "hdr history-editor-1", "readiness history-editor-1",
                          "history-editor history-editor-1", "overlay history-editor-1",
                          "dock-editor history-editor-1", "dock-window history-editor-1"}));

  // Steps that are not there are skipped.
  steps.clear();
  WindowTeardown partial;
  // Only the last step is set, so the handler has to pass over seven empty ones to reach it.
  partial.dock_window = step("dock-window");
  window_destroyed(partial, "scroll-capture");
  EXPECT_EQ(steps, (Calls{"dock-window scroll-capture"}));
}

// A running recording silences the application's own items but not the pin controls, which still
// reach the shell.
TEST(MenuEvents, OwnItemsOpenTheirSettingsRouteUnlessRecording) {
  struct Case {
    std::string id;
    bool recording;
    Calls calls;
  };
  // Ids are matched whole and with case, so a trailing dash or a capital letter makes them
  // unknown. The update item is the one that passes an update request; the section items name
  // their section in both the route and the request.
  const std::vector<Case> cases = {
      {"application-settings", false, {"settings index.html?view=settings (none)"}},
      {"application-check-for-updates", false,
       {"settings index.html?view=settings&section=updates&check=1 (update)"}},
      {"application-keyboard-shortcuts", false,
       {"settings index.html?view=settings&section=shortcuts (section shortcuts)"}},
      {"application-diagnostics", false,
       {"settings index.html?view=settings&section=diagnostics (section diagnostics)"}},
      {"application-settings", true, {}},
      {"application-diagnostics", true, {}},
      {"application-settings-", false, {}},
      {"Application-settings", false, {}},
      {"tray-quit", false, {}},
      {"pin-control:close:1", false, {"pin pin-control:close:1"}},
      {"pin-control:close:1", true, {"pin pin-control:close:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + (c.recording ? " recording" : ""));
    FakeShell shell;
    shell.recording = c.recording;
    menu_event(shell, c.id);
    EXPECT_EQ(shell.calls, c.calls);
  }
}

// The order is recording control, scroll capture, history editors, history, settings and then the
// coordinator. The flag skips this order altogether.
TEST(SecondLaunch, TargetFollowsThePriorityTable) {
  struct Case {
    std::vector<std::string> labels;
    bool show_coordinator;
    std::string target;
  };
  // Among several editors the smallest label in byte order wins, whatever their place in the list:
  // a comes before ab, and z (0x7a) before the two-byte letter starting with 0xc3. Quick history,
  // pins, captures and the recording border are not candidates, so the coordinator is the
  // fallback.
  const std::vector<Case> cases = {
      {{"history", "settings", "recording-control", "scroll-capture"}, false, "recording-control"},
      {{"history", "scroll-capture"}, false, "scroll-capture"},
      {{"history", "history-editor-b", "history-editor-a"}, false, "history-editor-a"},
      {{"history-editor-ab", "history-editor-a"}, false, "history-editor-a"},
      {{"history-editor-\xc3\xa9", "history-editor-z"}, false, "history-editor-z"},
      {{"settings", "history"}, false, "history"},
      {{"settings", "coordinator"}, false, "settings"},
      {{"history-quick", "pin-0f8fad5b-d9cb-469f-a165-70867728950e", "capture-1", "recording-border"}, false,
       "coordinator"},
      {{}, false, "coordinator"},
      {{"recording-control", "history"}, true, "coordinator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(second_launch_target(c.labels, c.show_coordinator), c.target);
  }
}

// Arguments are searched for a link first, and a link beats the flag and leaves the windows alone.
// Only without one is a target chosen and brought forward.
TEST(SecondLaunch, ALinkRunsAloneOtherwiseTheTargetComesForward) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::vector<std::string> arguments;
    Calls calls;
  };
  // The first argument that starts with velmora: in lower case is taken and later ones are
  // dropped. If the target is the coordinator and it is not open, it is shown straight away, with
  // no attempt to present it first. The flag counts only as a whole argument, so a form with =1 is
  // ignored.
  const std::vector<Case> cases = {
      {"link after the flag", {"history"}, {"/usr/bin/velmora", "--show-coordinator", "velmora://history/open", "velmora:x"},
       {"link velmora://history/open"}},
      {"any velmora: text is handed on", {}, {"/usr/bin/velmora", "velmora:whatever"}, {"link velmora:whatever"}},
      {"capital scheme is no link", {"coordinator"}, {"/usr/bin/velmora", "Velmora://history/open"},
       {"present coordinator"}},
      {"flag beats recording control", {"recording-control", "coordinator"},
       {"/usr/bin/velmora", "--show-coordinator"}, {"present coordinator"}},
      {"history before settings", {"settings", "history"}, {"/usr/bin/velmora"}, {"present history"}},
      {"missing coordinator is built", {"history-quick"}, {"/usr/bin/velmora"}, {"show coordinator"}},
      {"flag without coordinator", {"history"}, {"/usr/bin/velmora", "--show-coordinator"}, {"show coordinator"}},
      {"flag must match whole", {"coordinator", "history"}, {"/usr/bin/velmora", "--show-coordinator=1"},
       {"present history"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell shell;
    shell.labels = c.labels;
    focus_existing_instance(shell, c.arguments);
    EXPECT_EQ(shell.calls, c.calls);
  }
}

}  // namespace
}  // namespace velmora::lifecycle::shell_events

#pragma once
// What the command line says about start-up.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::startup {

// True when any argument (the program path included) is exactly
// "--show-coordinator": no prefix match, no other letter case, no "=value".
bool show_coordinator_flag(std::span<const char* const> arguments);

// Flags that open the application to test tools: WebKit automation, through
// which a WebDriver client runs any script in any window, and the web views'
// fake cameras and microphones. Anyone able to start velmora with arguments
// (a desktop entry, another program) could pass them, so they count only when
// the environment also names this variable with the value "1", as the
// end-to-end harness sets it.
inline constexpr std::string_view kTestHooksVariable = "VELMORA_TEST_HOOKS";

struct TestHooks {
  bool automation = false;            // "--automation"
  bool mock_capture_devices = false;  // "--mock-capture-devices"
  // "--warm-overlay-seconds=N" (1 to 3600): how long the pre-warmed capture
  // overlay waits unused before it retires, so a test reaches the state with
  // no window left without waiting minutes.
  std::optional<std::chrono::seconds> warm_overlay_lifetime{};
  // "--capture-readiness-ms=N" (100 to 60000): how long a capture start waits
  // for its overlays' pages before it withdraws them, so a stress run meets
  // the withdrawal often.
  std::optional<std::chrono::milliseconds> readiness_limit{};
  bool operator==(const TestHooks&) const = default;
};

// `arguments` without the program path; `variable` is kTestHooksVariable's value.
TestHooks test_hooks(std::span<const std::string> arguments, const std::optional<std::string>& variable);

// The coordinator appears at start when asked for, when a configured shortcut did
// not register (so the user sees the problem), or on the very first start.
constexpr bool show_coordinator_at_start(bool flag, bool shortcuts_ok, bool settings_missing) {
  return flag || !shortcuts_ok || settings_missing;
}

}  // namespace velmora::startup

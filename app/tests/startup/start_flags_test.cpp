/*
 * Checks how start arguments are read, with tables that pair argument lists with the result
 * expected. One function answers whether the coordinator's flag is present. The other fills a
 * TestHooks value from several arguments, but only when the variable passed along with them is
 * exactly "1". An argument that is misspelt or out of range raises no error: its hook just keeps
 * its default.
 */
#include <gtest/gtest.h>

#include <vector>

#include "startup/start_flags.h"

namespace velmora::startup {
namespace {

// The whole argument must match, so an added value, other capitals, a trailing blank or a single
// dash all miss. The position is free, and even the first argument counts.
TEST(StartFlags, OnlyTheExactFlagAnywhereCounts) {
  struct Case {
    std::vector<const char*> arguments;
    bool flag;
  };
  const Case cases[] = {
      {{"velmora"}, false},
      {{"velmora", "--show-coordinator"}, true},
      {{"velmora", "--automation", "--show-coordinator"}, true},
      {{"--show-coordinator"}, true},
      {{"velmora", "--show-coordinator=1"}, false},
      {{"velmora", "--Show-Coordinator"}, false},
      {{"velmora", "--show-coordinator "}, false},
      {{"velmora", "-show-coordinator"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(show_coordinator_flag(c.arguments), c.flag);
  }
}

// A release build started by anyone with "--automation" must not hand its
// windows to a WebDriver client: the flags need the harness's variable too.
TEST(StartFlags, TestHooksNeedTheirVariable) {
  struct Case {
    std::vector<std::string> arguments;
    // An unset variable (nullopt) and an empty one are separate cases, and both leave the hooks
    // off.
    std::optional<std::string> variable;
    TestHooks hooks;
  };
  // Numbers must be whole and within range, without a unit: "5s", "1.5" and an empty value are
  // ignored. So are 0 and 3601 seconds, and 99 and 60001 milliseconds; none of them is moved to
  // the nearest limit.
  const Case cases[] = {
      {{"--automation"}, std::nullopt, {}},
      {{"--automation", "--mock-capture-devices"}, "0", {}},
      {{"--automation"}, "", {}},
      {{"--automation"}, "yes", {}},
      {{"--automation"}, "1", {.automation = true}},
      {{"velmora:open", "--mock-capture-devices"}, "1", {.mock_capture_devices = true}},
      {{"--automation", "--mock-capture-devices"}, "1", {true, true}},
      {{"--automation=1", "--Automation"}, "1", {}},
      {{}, "1", {}},
      {{"--warm-overlay-seconds=20"}, std::nullopt, {}},
      {{"--warm-overlay-seconds=20"}, "1", {.warm_overlay_lifetime = std::chrono::seconds(20)}},
      {{"--warm-overlay-seconds=0"}, "1", {}},
      {{"--warm-overlay-seconds=3601"}, "1", {}},
      {{"--warm-overlay-seconds=5s"}, "1", {}},
      {{"--warm-overlay-seconds="}, "1", {}},
      {{"--capture-readiness-ms=1500"}, std::nullopt, {}},
      {{"--capture-readiness-ms=1500"}, "1", {.readiness_limit = std::chrono::milliseconds(1500)}},
      {{"--capture-readiness-ms=99"}, "1", {}},
      {{"--capture-readiness-ms=60001"}, "1", {}},
      {{"--capture-readiness-ms=1.5"}, "1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + " " + c.variable.value_or("(unset)"));
    // The whole value is compared, so a hook that was switched on by mistake fails the row as
    // well.
    EXPECT_EQ(test_hooks(c.arguments, c.variable), c.hooks);
  }
}

}  // namespace
}  // namespace velmora::startup

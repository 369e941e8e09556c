/*
 * Checks how a parsed accelerator becomes a portal trigger, and how the shortcuts' status is
 * written as JSON. The trigger test feeds settings text through parse_accelerator first, so a row
 * the parser refuses ends that test before any trigger is compared. The status test compares whole
 * JSON strings, so key order and empty members count as well.
 */
#include "shell/portal_shortcuts.h"

#include <gtest/gtest.h>

namespace velmora::shell {
namespace {

// The settings' accelerators as the XDG shortcuts specification writes them.
TEST(PortalTrigger, ReadsTheAcceleratorInTheShortcutsSyntax) {
  struct Case {
    const char* accelerator;
    const char* trigger;
  };
  // Modifiers come out as CTRL, ALT, SHIFT, LOGO whatever order they were typed in, and letters in
  // lower case: "Shift+Control+a" and "Control+Shift+A" both give "CTRL+SHIFT+a".
  const Case cases[] = {
      {"Control+Shift+A", "CTRL+SHIFT+a"},
      {"Shift+Control+a", "CTRL+SHIFT+a"},
      {"CommandOrControl+Space", "CTRL+space"},
      {"Alt+F5", "ALT+F5"},
      {"Super+Print", "LOGO+Print"},
      {"Command+Shift+4", "SHIFT+LOGO+4"},
      {"Super+Alt+Shift+Control+Return", "CTRL+ALT+SHIFT+LOGO+Return"},
      {"Control+-", "CTRL+minus"},
      {"Control++", "CTRL+plus"},
      {"Alt+PageUp", "ALT+Prior"},
      {"Escape", "Escape"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.accelerator);
    ASSERT_TRUE(parsed) << c.accelerator;
    EXPECT_EQ(portal_trigger(*parsed), c.trigger) << c.accelerator;
  }
}

TEST(PortalShortcutsStatus, JsonNamesThePhaseAndTheAssignedTriggers) {
  EXPECT_EQ(core::json::write(PortalShortcutsStatus{}.to_json()).value(), R"({"phase":"absent","triggers":{}})");
  const PortalShortcutsStatus bound{PortalShortcutsPhase::bound, {{"capture", "Ctrl+Shift+A"}, {"record", "Logo+R"}}};
  EXPECT_EQ(core::json::write(bound.to_json()).value(),
            R"({"phase":"bound","triggers":{"capture":"Ctrl+Shift+A","record":"Logo+R"}})");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  for (auto phase : {PortalShortcutsPhase::binding, PortalShortcutsPhase::cancelled, PortalShortcutsPhase::refused})
    EXPECT_EQ((PortalShortcutsStatus{phase, {}}.to_json()["phase"]), std::string(word(phase)));
}

}  // namespace
}  // namespace velmora::shell

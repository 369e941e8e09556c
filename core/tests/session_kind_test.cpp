/*
 * Runs a table of session signals through session_kind and checks two things for each case: the
 * kind chosen, and whether the root window's pixels were asked for. The pixels come through a
 * callback that records its own call, so a rule that starts grabbing where the other signals
 * already decide fails here even if its answer is right.
 */
#include "core/session_kind.h"

#include <gtest/gtest.h>

namespace velmora::core {
namespace {

struct Case {
  const char* name;
  // In the cases these read in order: the forced word, XDG_SESSION_TYPE, whether WAYLAND_DISPLAY
  // is set, whether the server has the Xwayland extension, and the output names.
  SessionSignals signals;
  // What the callback answers if it is called. Where grabs is false it must not matter: the
  // all-black X11 desktop is still x11.
  bool root_blank;
  SessionKind kind;
  bool grabs;  // whether the rule had to look at the root's pixels
};

TEST(SessionKind, TheSignalsAndTheRootGrabDecideTheSession) {
  using enum SessionKind;
  const Case cases[] = {
      {"an X11 desktop", {"", "x11", false, false, {"HDMI-1", "DP-2"}}, false, x11, false},
      {"an X11 desktop showing an all-black screen", {"", "x11", false, false, {"HDMI-1"}}, true, x11, false},
      {"Xvfb without any session variable", {"", "", false, false, {"screen"}}, true, x11, false},
      {"Debian 12's Xwayland names its outputs", {"", "wayland", true, false, {"XWAYLAND0"}}, true, wayland, false},
      {"Xwayland's outputs without the session's variables", {"", "", false, false, {"XWAYLAND0", "XWAYLAND1"}},
       false, wayland, false},
      {"a later Xwayland has its extension", {"", "wayland", true, true, {"DP-1"}}, false, wayland, false},
      {"an Xvfb started from a Wayland session shows its pixels", {"", "wayland", true, false, {"screen"}}, false, x11,
       true},
      {"an unrecognised X server of a Wayland session shows nothing", {"", "wayland", true, false, {"screen"}}, true,
       wayland, true},
      {"WAYLAND_DISPLAY alone and a blank root", {"", "", true, false, {}}, true, wayland, true},
      {"XDG_SESSION_TYPE alone and a blank root", {"", "wayland", false, false, {}}, true, wayland, true},
      {"forced X11 on Xwayland (rootful, run by hand)", {"x11", "wayland", true, true, {"XWAYLAND0"}}, true, x11,
       false},
      {"forced Wayland on an X11 desktop", {"wayland", "x11", false, false, {"HDMI-1"}}, false, wayland, false},
      {"an unknown forced word is ignored", {"mir", "x11", false, false, {"XWAYLAND0"}}, false, wayland, false},
      {"the forced word is exact", {"X11", "", false, false, {"XWAYLAND0"}}, false, wayland, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool grabbed = false;
    const SessionKind kind = session_kind(c.signals, [&] {
      grabbed = true;
      return c.root_blank;
    });
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(grabbed, c.grabs);
  }
}

}  // namespace
}  // namespace velmora::core

#include "shell/clipboard_owner.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::shell::clipboard_owner {
namespace {

TEST(ClipboardOwner, OnlyWaylandWithDataControlAndWlCopyHandsTheItemToWlCopy) {
  using core::SessionKind;
  struct Case {
    SessionKind session;
    bool data_control;
    bool wl_copy;
    Owner owner;
  };
  const Case cases[] = {
      // sway, KDE: wl-copy sets the selection without a surface of its own.
      {SessionKind::wayland, true, true, Owner::wl_copy},
      // wl-clipboard not installed: GTK serves while Velmora runs.
      {SessionKind::wayland, true, false, Owner::this_process},
      // GNOME: wl-copy would map a surface to get the focus, so it is not run.
      {SessionKind::wayland, false, true, Owner::this_process},
      {SessionKind::wayland, false, false, Owner::this_process},
      // X11 has owners of its own whatever Wayland would offer.
      {SessionKind::x11, true, true, Owner::x11},
      {SessionKind::x11, false, false, Owner::x11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose(c.session, c.data_control, c.wl_copy), c.owner)
        << core::word(c.session) << " data_control=" << c.data_control << " wl_copy=" << c.wl_copy;
  }
}

}  // namespace
}  // namespace velmora::shell::clipboard_owner

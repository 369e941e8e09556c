// X11 key grabs under Xvfb: a combination another client holds is "taken", and
// synthetic key events (xdotool) reach the handler as press and release.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/global_shortcuts.h"
#include "shell/main_thread.h"
#include "shell_gui_support.h"

// Xlib's macros (None, Bool, Status) must come after every C++ header.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>

namespace velmora::shell {
namespace {

void run_until(const std::function<bool()>& done) {
  bool hung = false;  // a guard against a lost event, not a timing check
  guint guard = g_timeout_add_seconds(
      30, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &hung);
  while (!done() && !hung) g_main_context_iteration(nullptr, TRUE);
  if (!hung) g_source_remove(guard);
  EXPECT_FALSE(hung);
}

TEST(ShellShortcuts, TakenCombinationsAndPressRelease) {
  ASSERT_TRUE(testing::shared_display().ok());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  main_thread::adopt_current_thread();

  // Another X client holds Control+Alt+K.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XStringToKeysym("k")), ControlMask | Mod1Mask, DefaultRootWindow(other),
           False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto shortcuts = make_global_shortcuts();
  std::vector<KeyState> taken_events;
  auto taken = shortcuts->register_shortcut("Control+Alt+K", [&](KeyState s) { taken_events.push_back(s); });
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), ShortcutError::taken);
  EXPECT_EQ(shortcuts->register_shortcut("Control+Nope", [](KeyState) {}).error(), ShortcutError::invalid);

  std::vector<KeyState> events;
  ASSERT_TRUE(shortcuts->register_shortcut("Control+Shift+J", [&](KeyState s) { events.push_back(s); }));
  // NumLock on must not hide the shortcut: its grab covers the lock variants.
  for (const char* keys : {"ctrl+shift+j", "Num_Lock ctrl+shift+j Num_Lock"}) {
    SCOPED_TRACE(keys);
    std::size_t before = events.size();
    std::string command = std::string("xdotool key ") + keys;
    ASSERT_TRUE(g_spawn_command_line_async(command.c_str(), nullptr));
    run_until([&] { return events.size() >= before + 2; });
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before], KeyState::pressed);
    EXPECT_EQ(events[before + 1], KeyState::released);
  }

  // Unregistered, the combination is free again for another client.
  shortcuts->unregister_shortcut("Control+Shift+J");
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  EXPECT_TRUE(taken_events.empty());
  XCloseDisplay(other);
}

}  // namespace
}  // namespace velmora::shell

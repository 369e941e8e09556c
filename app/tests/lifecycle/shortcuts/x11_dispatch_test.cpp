// Real key events on a grabbed shortcut under Xvfb: the capture waits until the
// modifiers are up, read from the X server as the running application does.

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle/shortcuts/linux/x11_modifier_probe.h"
#include "lifecycle/shortcuts/shortcut_dispatch.h"
#include "lifecycle/shortcuts/system_shortcut_backend.h"
#include "settings/shortcut_registry.h"
#include "shell/global_shortcuts.h"
#include "shell/main_thread.h"
#include "../../shell_gui_support.h"

#include <glib.h>
#include <gtk/gtk.h>

namespace velmora::lifecycle::shortcuts {
namespace {

using settings::BackedShortcutRegistry;
using settings::ShortcutAction;

// Iterates the main loop until `done`; the guard fails the test if it never
// happens (not a timing check).
void run_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(done());
}

// Runs xdotool to its end while the main loop keeps serving the grabs.
void xdotool(const std::string& arguments) {
  std::string command = "xdotool " + arguments;
  GPid pid = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr));
  bool ended = false;
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                            nullptr, nullptr, &pid, nullptr));
  g_strfreev(argv);
  g_child_watch_add(pid, [](GPid child, gint, gpointer done) {
    g_spawn_close_pid(child);
    *static_cast<bool*>(done) = true;
  }, &ended);
  run_until([&] { return ended; });
}

TEST(X11ShortcutDispatch, CaptureWaitsForTheModifiersToBeReleased) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  shell::main_thread::adopt_current_thread();

  asio::thread_pool pool(1);
  std::vector<ShortcutAction> routed;
  auto dispatcher = std::make_shared<ShortcutDispatcher>(
      pool.get_executor(), make_x11_modifier_probe(),
      [](std::function<void()> task) {
        shell::main_thread::post(std::move(task));
        return true;
      },
      [&](ShortcutAction action) { routed.push_back(action); });
  auto facility = shell::make_global_shortcuts();
  SystemShortcutBackend backend(*facility, [&](ShortcutAction action, shell::KeyState state) {
    dispatcher->on_key(action, state);
  });
  BackedShortcutRegistry registry(backend);
  settings::AppSettings settings;
  settings.shortcuts = {};
  settings.shortcuts[ShortcutAction::capture] = "Control+Shift+A";
  ASSERT_TRUE(registry.replace_all(settings));

  xdotool("keydown ctrl+shift+a keyup a");
  run_until([&] { return dispatcher->release_pending(); });
  // A second press while the first waits starts nothing more.
  xdotool("keydown a keyup a");
  EXPECT_TRUE(routed.empty());
  xdotool("keyup ctrl shift");
  run_until([&] { return !routed.empty() && !dispatcher->release_pending(); });
  EXPECT_EQ(routed, std::vector<ShortcutAction>{ShortcutAction::capture});

  // Held for two seconds: dropped.
  routed.clear();
  xdotool("keydown ctrl+shift+a keyup a");
  run_until([&] { return dispatcher->release_pending(); });
  run_until([&] { return !dispatcher->release_pending(); });
  xdotool("keyup ctrl shift");
  EXPECT_TRUE(routed.empty());

  facility->unregister_all();
  pool.join();
}

}  // namespace
}  // namespace velmora::lifecycle::shortcuts

// The shortcut registry over real X11 key grabs under Xvfb, replaced from a
// worker thread as saving the settings does: a combination another client holds
// refuses the whole set and leaves the previous one grabbed and firing.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lifecycle/shortcuts/system_shortcut_backend.h"
#include "shell/global_shortcuts.h"
#include "shell/main_thread.h"
#include "../../shell_gui_support.h"

// Xlib's macros (None, Bool, Status) must come after every C++ header.
#include <X11/Xlib.h>
#include <glib.h>
#include <gtk/gtk.h>

namespace velmora::lifecycle::shortcuts {
namespace {

using settings::AppSettings;
using settings::BackedShortcutRegistry;
using settings::ShortcutAction;
using settings::ShortcutError;
using settings::ShortcutRegistry;
using Event = std::pair<ShortcutAction, shell::KeyState>;

// Iterates the main loop until `done`; the guard fails the test if an event
// never comes (it is not a timing check).
void run_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(done());
}

// replace_all on a worker while the main loop performs its key grabs.
std::expected<void, ShortcutError> replace_from_worker(ShortcutRegistry& registry, const AppSettings& settings) {
  auto outcome = std::async(std::launch::async, [&] { return registry.replace_all(settings); });
  run_until([&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return outcome.get();
}

void press(const char* keys, std::vector<Event>& events, std::size_t count) {
  std::string command = std::string("xdotool key ") + keys;
  ASSERT_TRUE(g_spawn_command_line_async(command.c_str(), nullptr));
  run_until([&] { return events.size() >= count; });
}

TEST(X11ShortcutRegistry, RefusedSetKeepsThePreviousShortcutsFiring) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  shell::main_thread::adopt_current_thread();

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const KeyCode r = XKeysymToKeycode(other, XStringToKeysym("r"));
  XGrabKey(other, r, ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto facility = shell::make_global_shortcuts();
  std::vector<Event> events;
  SystemShortcutBackend backend(*facility, [&](ShortcutAction action, shell::KeyState state) {
    events.emplace_back(action, state);
  });
  BackedShortcutRegistry registry(backend);

  AppSettings first;
  first.shortcuts = {};
  first.shortcuts[ShortcutAction::capture] = "Control+Alt+A";
  ASSERT_TRUE(replace_from_worker(registry, first));

  // The defaults include Control+Shift+R, which the other client holds.
  auto refused = replace_from_worker(registry, AppSettings{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (ShortcutError{ShortcutError::Kind::RegistrationFailed, "Control+Shift+R"}));
  EXPECT_EQ(registry.entries(), settings::normalized_shortcut_entries(first).value());
  press("ctrl+alt+a", events, 2);
  // A default that was grabbed and rolled back no longer fires.
  press("ctrl+shift+h ctrl+alt+a", events, 4);
  EXPECT_EQ(events, (std::vector<Event>{{ShortcutAction::capture, shell::KeyState::pressed},
                                        {ShortcutAction::capture, shell::KeyState::released},
                                        {ShortcutAction::capture, shell::KeyState::pressed},
                                        {ShortcutAction::capture, shell::KeyState::released}}));

  XUngrabKey(other, r, ControlMask | ShiftMask, DefaultRootWindow(other));
  XSync(other, False);
  ASSERT_TRUE(replace_from_worker(registry, AppSettings{}));
  EXPECT_EQ(registry.entries().size(), 7u);
  events.clear();
  press("ctrl+alt+a ctrl+shift+r", events, 2);
  EXPECT_EQ(events, (std::vector<Event>{{ShortcutAction::record, shell::KeyState::pressed},
                                        {ShortcutAction::record, shell::KeyState::released}}));
  XCloseDisplay(other);
}

}  // namespace
}  // namespace velmora::lifecycle::shortcuts

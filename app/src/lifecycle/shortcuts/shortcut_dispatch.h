#pragma once
// Turns a key event on a global shortcut into its action. Actions that open
// overlays or windows wait until every modifier key is up, so the overlay does
// not start under a held Shift or Control; at most one such action waits at a
// time, and one whose modifiers stay down for two seconds is dropped.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <asio/any_io_executor.hpp>

#include "lifecycle/tray/desktop_actions.h"
#include "settings/shortcut_settings.h"
#include "shell/global_shortcuts.h"

namespace velmora::lifecycle::shortcuts {

// Whether the action fires on this key event: release for the five that open
// something, press for the three that act at once.
bool fires_on(settings::ShortcutAction action, shell::KeyState state);
bool waits_for_modifier_release(settings::ShortcutAction action);

// The combined modifier state of the keyboard (Shift, Control, Alt, Super).
class ModifierProbe {
 public:
  virtual ~ModifierProbe() = default;
  // Whether any is held; none when the state cannot be read (read as released).
  virtual std::optional<bool> any_held() = 0;
};

inline constexpr std::chrono::milliseconds kModifierPoll{8};

class ShortcutDispatcher final : public std::enable_shared_from_this<ShortcutDispatcher> {
 public:
  using Route = std::function<void(settings::ShortcutAction)>;
  // `post_main` runs a task on the main thread (false when it cannot);
  // `route` performs an action there.
  ShortcutDispatcher(asio::any_io_executor executor, std::shared_ptr<ModifierProbe> probe,
                     std::function<bool(std::function<void()>)> post_main, Route route)
      : executor_(std::move(executor)),
        probe_(std::move(probe)),
        post_main_(std::move(post_main)),
        route_(std::move(route)) {}

  // The key handler: main thread.
  void on_key(settings::ShortcutAction action, shell::KeyState state);
  void dispatch(settings::ShortcutAction action);
  bool release_pending() const { return release_pending_.load(std::memory_order_acquire); }

 private:
  asio::any_io_executor executor_;
  std::shared_ptr<ModifierProbe> probe_;
  std::function<bool(std::function<void()>)> post_main_;
  Route route_;
  // Set by compare-and-swap while a waiting action is pending, cleared once it
  // has been posted, given up or dropped.
  std::atomic<bool> release_pending_{false};
};

// Performs `action` at once through `actions`; failures are not reported.
void route_shortcut(tray::DesktopActions& actions, settings::ShortcutAction action);

}  // namespace velmora::lifecycle::shortcuts

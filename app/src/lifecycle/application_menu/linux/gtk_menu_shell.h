#pragma once
// The application menu on X11: there is no global menu bar, so the menu is a
// popup of the six submenus that F10 opens in any decorated (interactive)
// window, and its accelerators (Ctrl+, Ctrl+W Ctrl+Q F11 Ctrl+M) are attached
// to every such window. The standard items act on the window they were chosen
// in. Services and Hide Others have no X11 counterpart and are left out.

#include <functional>
#include <memory>
#include <string>

#include "lifecycle/application_menu/application_menu.h"

namespace velmora::shell {
class Application;
class WebWindow;
}  // namespace velmora::shell

namespace velmora::lifecycle::application_menu::linux_menu {

struct MenuActions {
  // An own item or any other id a menu event carries.
  std::function<void(const std::string& id)> menu_event;
  // Quit: an exit request without an exit code.
  std::function<void()> exit_requested;
};

class GtkApplicationMenu final : public MenuShell {
 public:
  GtkApplicationMenu(shell::Application& app, MenuActions actions);
  ~GtkApplicationMenu() override;

  // Any thread; the widgets are made on the main thread.
  std::expected<BuiltMenu, MenuError> realise(const MenuBar& bar) override;
  std::expected<void, MenuError> install(std::unique_ptr<RealisedMenu> menu) override;

  // Main thread: a window the shell just created gets the installed menu's
  // accelerators when it is decorated.
  void window_created(shell::WebWindow& window);

 private:
  shell::Application& app_;
  std::shared_ptr<const MenuActions> actions_;
  std::unique_ptr<RealisedMenu> installed_;  // main thread only
};

}  // namespace velmora::lifecycle::application_menu::linux_menu

#pragma once
// Fakes of the tray and global shortcuts for tests of the modules that use them:
// they record what was asked and let a test press keys or choose menu items.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/global_shortcuts.h"
#include "shell/tray.h"

namespace velmora::shell {

class FakeGlobalShortcuts final : public GlobalShortcuts {
 public:
  // Accelerators that another application holds.
  std::set<std::string> taken;

  std::expected<void, ShortcutError> register_shortcut(const std::string& accelerator,
                                                       std::function<void(KeyState)> handler) override {
    if (!parse_accelerator(accelerator)) return std::unexpected(ShortcutError::invalid);
    if (taken.contains(accelerator)) return std::unexpected(ShortcutError::taken);
    handlers_[accelerator] = std::move(handler);
    return {};
  }
  void unregister_shortcut(const std::string& accelerator) override { handlers_.erase(accelerator); }
  void unregister_all() override { handlers_.clear(); }

  bool registered(const std::string& accelerator) const { return handlers_.contains(accelerator); }
  // A press and a release, as the keyboard would send them.
  void tap(const std::string& accelerator) {
    for (KeyState state : {KeyState::pressed, KeyState::released}) {
      auto found = handlers_.find(accelerator);
      if (found == handlers_.end()) return;
      auto handler = found->second;
      handler(state);
    }
  }

 private:
  std::map<std::string, std::function<void(KeyState)>> handlers_;
};

class FakeTray final : public Tray {
 public:
  std::vector<TrayMenuItem> menu;
  std::string tooltip;
  std::optional<TrayIcon> icon;
  bool visible = false;

  void set_menu(const std::vector<TrayMenuItem>& items) override { menu = items; }
  void set_tooltip(const std::string& text) override { tooltip = text; }
  void set_icon(const TrayIcon& image) override { icon = image; }
  void set_visible(bool value) override { visible = value; }
  void on_item_chosen(std::function<void(const std::string&)> handler) override { handler_ = std::move(handler); }

  // Chooses an enabled item as the user would; disabled or missing items do nothing.
  void choose(const std::string& id) {
    if (handler_ && find_enabled(menu, id)) handler_(id);
  }

 private:
  static bool find_enabled(const std::vector<TrayMenuItem>& items, const std::string& id) {
    for (const TrayMenuItem& item : items) {
      if (!item.enabled) continue;
      if (!item.id.empty() && item.id == id) return true;
      if (find_enabled(item.children, id)) return true;
    }
    return false;
  }

  std::function<void(const std::string&)> handler_;
};

}  // namespace velmora::shell

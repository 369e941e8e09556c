#pragma once
// The status-bar icon and its menu. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::shell {

struct TrayMenuItem {
  std::string id;  // reported when chosen; empty for a separator (or a submenu)
  std::string label;
  bool enabled = true;
  std::vector<TrayMenuItem> children;  // a submenu when not empty

  bool operator==(const TrayMenuItem&) const = default;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual void set_menu(const std::vector<TrayMenuItem>& items) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_visible(bool visible) = 0;
  // Called with the item's id when the user chooses it.
  virtual void on_item_chosen(std::function<void(const std::string& id)> handler) = 0;
};

// An Ayatana indicator (StatusNotifierItem); without a StatusNotifier host the
// library falls back to an XEmbed tray icon by itself.
std::unique_ptr<Tray> make_tray(const std::string& id, const std::string& icon_name);

}  // namespace velmora::shell

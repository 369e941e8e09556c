#pragma once
// The status-bar icon and its menu. Main thread only.

#include <cstdint>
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

// An RGBA image, rows top to bottom. A template is drawn in the theme's
// foreground colour, keeping only its alpha.
struct TrayIcon {
  std::string name;  // distinct per image: the desktop caches icons by name
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool template_image = false;

  bool operator==(const TrayIcon&) const = default;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual void set_menu(const std::vector<TrayMenuItem>& items) = 0;
  // The indicator has no tooltip of its own: the text is its title.
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_icon(const TrayIcon& icon) = 0;
  virtual void set_visible(bool visible) = 0;
  // Called with the item's id when the user chooses it.
  virtual void on_item_chosen(std::function<void(const std::string& id)> handler) = 0;
};

// An Ayatana indicator (StatusNotifierItem) when a StatusNotifier host is on
// the session bus, else a GTK status icon for an XEmbed system tray. The
// indicator's icons are written as PNG files into `icon_folder` (created when
// missing), which it names.
std::unique_ptr<Tray> make_tray(const std::string& id, const std::string& icon_folder);

}  // namespace velmora::shell

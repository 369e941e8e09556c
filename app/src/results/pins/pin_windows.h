#pragma once
// What pins need of the desktop shell's windows, by label. Main thread only:
// callers on other threads post to it first. Tests use a fake that records the
// calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/pins/pins.h"

namespace velmora::results::pins {

struct PinWindowSpec {
  std::string label;
  std::string route;  // below the application origin
  std::string title;
  Size base;
  Size minimum;
  Size aspect;  // the image size, whose proportions every resize keeps
  // Where the captured region was (its top-left, global points); none centres
  // the pin on the primary display.
  std::optional<std::pair<double, double>> origin = std::nullopt;
};

// Pixels of the screen, as the window system reports them.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct PinFrame {
  double scale = 1;
  int inner_width = 0;   // pixels
  int inner_height = 0;  // pixels
  int outer_x = 0;       // pixels
  int outer_y = 0;       // pixels
};

struct MenuEntry {
  std::string id;     // empty for a submenu
  std::string text;
  bool check = false;  // a check item
  bool checked = false;
  std::vector<MenuEntry> children;  // a submenu's items
};

class PinWindows {
 public:
  virtual ~PinWindows() = default;

  virtual bool exists(const std::string& label) = 0;
  // Built hidden: frameless, resizable, kept above, on every workspace, centred
  // on the primary display, with the interactive-window bootstrap.
  virtual bool build(const PinWindowSpec& spec) = 0;
  virtual bool keep_aspect(const std::string& label, Size aspect) = 0;
  // Shown once its page reports ready.
  virtual bool present(const std::string& label) = 0;
  virtual void destroy(const std::string& label) = 0;
  virtual bool close(const std::string& label) = 0;

  virtual std::optional<double> opacity(const std::string& label) = 0;
  virtual bool set_opacity(const std::string& label, double opacity) = 0;
  virtual std::optional<bool> click_through(const std::string& label) = 0;
  virtual bool set_click_through(const std::string& label, bool on) = 0;

  virtual std::optional<PinFrame> frame(const std::string& label) = 0;
  // The work area of the window's monitor.
  virtual std::optional<PixelRect> work_area(const std::string& label) = 0;
  virtual bool set_inner_size(const std::string& label, Size logical) = 0;
  virtual bool move_outer(const std::string& label, int x, int y) = 0;

  // Pops `entries` up at the pointer over the window; `closed` runs once the
  // menu has closed (after a chosen item's `chosen`).
  virtual bool popup_menu(const std::string& label, std::vector<MenuEntry> entries,
                          std::function<void(const std::string& id)> chosen, std::function<void()> closed) = 0;
};

// The pin windows of the running shell: installed by start-up before any page
// can load (tests install a fake), cleared when the shell goes. None: no pin
// opens. Any thread.
void install_pin_windows(std::shared_ptr<PinWindows> windows);
std::shared_ptr<PinWindows> installed_pin_windows();

}  // namespace velmora::results::pins

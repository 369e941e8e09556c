#pragma once
// Pin windows over the desktop shell's GTK windows. Keep-above and sticky need a
// window manager, and opacity a compositing manager; without them pins are
// ordinary opaque windows. Click-through is an empty X input shape.

#include "results/pins/pin_windows.h"

namespace velmora::shell {
class Application;
}
namespace velmora::shell::window_presentation {
class WindowPresentation;
}

namespace velmora::results::pins::linux_platform {

// The widget data key that marks a pin whose input shape is empty.
inline constexpr const char* kClickThroughKey = "velmora-pin-click-through";

// The aspect limits handed to the window manager for a width / height ratio:
// as X11 carries them they still hold the ratio itself.
struct AspectRange {
  double min = 0;
  double max = 0;
};
AspectRange aspect_range(double ratio);

class GtkPinWindows final : public PinWindows {
 public:
  GtkPinWindows(shell::Application& app, shell::window_presentation::WindowPresentation& presentation)
      : app_(app), presentation_(presentation) {}

  bool exists(const std::string& label) override;
  bool build(const PinWindowSpec& spec) override;
  bool keep_aspect(const std::string& label, Size aspect) override;
  bool present(const std::string& label) override;
  void destroy(const std::string& label) override;
  bool close(const std::string& label) override;
  std::optional<double> opacity(const std::string& label) override;
  bool set_opacity(const std::string& label, double opacity) override;
  std::optional<bool> click_through(const std::string& label) override;
  bool set_click_through(const std::string& label, bool on) override;
  std::optional<PinFrame> frame(const std::string& label) override;
  std::optional<PixelRect> work_area(const std::string& label) override;
  bool set_inner_size(const std::string& label, Size logical) override;
  bool move_outer(const std::string& label, int x, int y) override;
  bool popup_menu(const std::string& label, std::vector<MenuEntry> entries,
                  std::function<void(const std::string& id)> chosen, std::function<void()> closed) override;

 private:
  shell::Application& app_;
  shell::window_presentation::WindowPresentation& presentation_;
};

}  // namespace velmora::results::pins::linux_platform

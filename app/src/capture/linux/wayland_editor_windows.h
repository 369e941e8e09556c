#pragma once
// The Wayland form of the capture editors' click-through: each accepted report
// becomes the editor surface's input region (wl_surface.set_input_region,
// through GDK), so clicks outside it reach the windows below, as X11's input
// shape does. A Wayland client cannot cut holes out of what is drawn, so a
// scrolling capture's pass-through has no form here.

#include <functional>
#include <memory>
#include <string>

#include "capture/editor_pointer/editor_regions.h"
#include "capture/editor_pointer/editor_shapes.h"

namespace velmora::shell {
class Application;
}

namespace velmora::capture::linux {

class WaylandEditorWindows final : public editor_pointer::EditorWindows,
                                   public std::enable_shared_from_this<WaylandEditorWindows> {
 public:
  // `is_editor` answers from the Dock owners; any thread.
  WaylandEditorWindows(shell::Application& app, std::function<bool(const std::string&)> is_editor);

  bool is_editor(const std::string& label) override;
  asio::awaitable<std::expected<void, editor_pointer::CapturePanelError>> update(
      std::string label, std::vector<platform::types::Rect> regions, std::uint64_t revision) override;

  // Main thread, from the window-destroyed hook: drops the window's entry.
  void forget(const std::string& label);

 private:
  std::expected<void, editor_pointer::CapturePanelError> apply(const std::string& label,
                                                               std::vector<platform::types::Rect> regions,
                                                               std::uint64_t revision);

  shell::Application& app_;
  std::function<bool(const std::string&)> is_editor_;
  editor_pointer::EditorShapes shapes_;  // main thread only
};

}  // namespace velmora::capture::linux

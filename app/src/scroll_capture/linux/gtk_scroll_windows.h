#pragma once
// The scrolling capture's windows in the GTK shell: the controller panel and the
// owner editor's click-through. Every call may come from any thread; the window
// work runs on the main thread, at once when the caller is already there, and
// the caller waits for its answer.

#include <functional>
#include <string>

#include "scroll_capture/controller.h"

namespace velmora::shell {
class Application;
}

namespace velmora::scroll_capture::linux {

class GtkScrollWindows final : public ScrollWindows {
 public:
  // `is_editor` answers whether a label is a tracked capture editor;
  // `pass_through` lets every pointer event through an editor window and stops
  // drawing it over the region (global points), or makes it whole again, through
  // the editors' own click-through, which would otherwise undo it at the page's
  // next report (both on the main thread). `region_of` answers the region of the
  // active scrolling capture owned by a label (any thread).
  using PassThrough = std::function<bool(const std::string& label, bool on, std::optional<platform::types::Rect> hole)>;
  using RegionOf = std::function<std::optional<platform::types::Rect>(const std::string& owner)>;
  GtkScrollWindows(shell::Application& app, std::function<bool(const std::string&)> is_editor, PassThrough pass_through,
                   RegionOf region_of)
      : app_(app),
        is_editor_(std::move(is_editor)),
        pass_through_(std::move(pass_through)),
        region_of_(std::move(region_of)) {}

  bool window_exists(const std::string& label) override;
  bool is_tracked_capture_editor(const std::string& label) override;
  bool activate_application(std::int32_t pid) override;
  bool build_controller(const ControllerSpec& spec) override;
  bool configure_panel() override;
  bool show_controller() override;
  bool focus_controller() override;
  void close_controller() override;
  std::optional<ControllerRect> controller_frame() override;
  bool set_ignores_cursor(const std::string& label, bool ignore) override;
  void show_and_focus(const std::string& label) override;
  bool emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) override;

 private:
  shell::Application& app_;
  std::function<bool(const std::string&)> is_editor_;
  PassThrough pass_through_;
  RegionOf region_of_;
};

}  // namespace velmora::scroll_capture::linux

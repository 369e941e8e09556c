#pragma once
// The scrolling capture's windows in the GTK shell: the controller panel and the
// owner editor's click-through. Every call may come from any thread but the
// async runtime's (it blocks); the window work runs on the main thread, at once
// when the caller is already there, and the caller waits for its answer up to
// the time-out. A call whose caller gave up never runs: its work owns copies of
// what it needs, and the main loop drops it when it comes to it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "capture/scrolling/controller.h"

namespace velmora::shell {
class Application;
}

namespace velmora::capture::scrolling::linux {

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
                   RegionOf region_of, std::chrono::milliseconds time_out = std::chrono::seconds(10))
      : parts_(std::make_shared<const Parts>(Parts{app, std::move(is_editor), std::move(pass_through)})),
        region_of_(std::move(region_of)),
        time_out_(time_out) {}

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
  // What the main-thread work reads; shared with every posted call, so a call
  // that runs late still finds it.
  struct Parts {
    shell::Application& app;
    std::function<bool(const std::string&)> is_editor;
    PassThrough pass_through;
  };

  std::shared_ptr<const Parts> parts_;
  RegionOf region_of_;
  std::chrono::milliseconds time_out_;
};

}  // namespace velmora::capture::scrolling::linux

#include "capture/panel/linux/wayland_capture_windows.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <vector>

#include "capture/panel/linux/gtk_layer_shell.h"
#include "capture/panel/linux/main_thread_calls.h"
#include "capture/panel/overlay_geometry.h"
#include "core/log.h"
#include "shell/application.h"

namespace velmora::capture::panel::linux {
namespace {

using capture::overlay::CapturePanelError;
using capture::overlay::PanelResult;
using capture::overlay::PointsFrame;

struct Monitors {
  std::vector<LogicalRect> rects;
  std::size_t primary = 0;
};

// The compositor's outputs as GDK has them from xdg-output. GDK's Wayland
// backend names no primary; the first output stands for it, as the first RandR
// monitor does for the listing where none is primary.
Monitors monitors_of(GdkDisplay* display) {
  Monitors monitors;
  const int count = gdk_display_get_n_monitors(display);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    if (monitor == primary) monitors.primary = static_cast<std::size_t>(i);
    monitors.rects.push_back(LogicalRect{area.x, area.y, area.width, area.height});
  }
  return monitors;
}

class WaylandCaptureWindows final : public ShellCaptureWindows {
 public:
  explicit WaylandCaptureWindows(ShellParts parts) : ShellCaptureWindows(std::move(parts)) {}

  asio::awaitable<PanelResult<>> create(std::string label, std::string route, PointsFrame frame) override {
    auto work = [this, label, route, frame]() -> PanelResult<> {
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return std::unexpected(CapturePanelError::Unavailable);
      const Monitors monitors = monitors_of(display);
      auto index = monitor_covering(frame, monitors.rects, monitors.primary);
      if (!index) {
        core::log::line("overlay-monitor-missing", {{"label", label}});
        return std::unexpected(CapturePanelError::Failed);
      }
      const LogicalRect& area = monitors.rects[*index];
      // The page is told that its window is a layer surface over the output:
      // it centres a recording's countdown on the selected region there.
      const LayerShell* layer = LayerShell::get();
      const std::string page = layer ? route + "&layerSurface=1" : route;
      auto created = parts_.app.create_window(overlay_options(label, page, area.width, area.height, true));
      if (!created) return std::unexpected(CapturePanelError::Unavailable);
      auto* window = GTK_WINDOW((*created)->widget());
      GdkMonitor* monitor = gdk_display_get_monitor(display, static_cast<int>(*index));
      Record& record = records_[label];
      record.monitor = static_cast<int>(*index);
      // A layer surface is one from before its first realize, or never.
      record.layer = layer && !gtk_widget_get_realized(GTK_WIDGET(window));
      if (record.layer) {
        layer->make_overlay(window, monitor);
      } else {
        // Asked before the first map, so the window never shows at another size.
        gtk_window_fullscreen_on_monitor(window, gdk_display_get_default_screen(display), record.monitor);
      }
      return {};
    };
    co_return co_await panel_call(std::move(work));
  }

  // The compositor places and sizes the surface on its output; what is checked
  // here is that the frame is still that output.
  asio::awaitable<PanelResult<>> cover(std::string label, PointsFrame frame) override {
    auto work = [this, label, frame]() -> PanelResult<> {
      auto record = records_.find(label);
      GdkDisplay* display = gdk_display_get_default();
      if (record == records_.end() || !display || !parts_.app.window(label))
        return std::unexpected(CapturePanelError::Unavailable);
      const Monitors monitors = monitors_of(display);
      auto index = monitor_covering(frame, monitors.rects, monitors.primary);
      if (!index || static_cast<int>(*index) != record->second.monitor) {
        core::log::line("overlay-cover-mismatch", {{"label", label}});
        return std::unexpected(CapturePanelError::Failed);
      }
      return {};
    };
    co_return co_await panel_call(std::move(work));
  }

  // Wayland has neither numbered levels for clients nor a way to keep a surface
  // out of other programs' captures: the layer is the level, and the frozen
  // frame was taken before the overlay was mapped.
  asio::awaitable<PanelResult<>> surface(std::string label, std::int32_t, capture::overlay::SharingType) override {
    co_return co_await existing(std::move(label));
  }

  asio::awaitable<PanelResult<>> set_mode(std::string label, bool editor) override {
    auto work = [this, label, editor] { return apply_mode(label, editor); };
    co_return co_await panel_call(std::move(work));
  }

  asio::awaitable<PanelResult<>> show_selection(std::string label) override {
    auto work = [this, label]() -> PanelResult<> {
      shell::WebWindow* window = parts_.app.window(label);
      if (!window) return std::unexpected(CapturePanelError::Unavailable);
      window->show();
      return {};
    };
    co_return co_await panel_call(std::move(work));
  }

  bool focus_selection(std::string label) override {
    post_alive([this, label] { (void)take_keyboard(label); });
    return true;
  }

  asio::awaitable<PanelResult<>> focus_selection_and_wait(std::string label) override {
    auto work = [this, label] { return take_keyboard(label); };
    co_return co_await panel_call(std::move(work));
  }

  asio::awaitable<PanelResult<>> promote_editor(std::string label) override {
    auto work = [this, label]() -> PanelResult<> {
      if (auto mode = apply_mode(label, true); !mode) return std::unexpected(CapturePanelError::Failed);
      shell::WebWindow* window = parts_.app.window(label);
      if (!window) return std::unexpected(CapturePanelError::Failed);
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window->widget()), FALSE);
      // The surface had the keyboard while it selected and keeps it until the
      // person clicks another window.
      gtk_window_present(GTK_WINDOW(window->widget()));
      gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
      if (!gtk_widget_is_focus(GTK_WIDGET(window->web_view()))) return std::unexpected(CapturePanelError::Failed);
      return {};
    };
    co_return co_await panel_call(std::move(work));
  }

  bool destroy(std::string label) override {
    post_alive([this, label] {
      records_.erase(label);
      if (shell::WebWindow* window = parts_.app.window(label)) window->destroy();
    });
    return true;
  }

  // Every Wayland compositor composites.
  bool compositing() override { return true; }
  // A Wayland client sees the pointer only over its own surfaces.
  std::optional<capture::overlay::PointerPoint> pointer(const capture::overlay::Context&) override {
    return std::nullopt;
  }
  // Only the pre-warmed overlay asks, and a Wayland session has none.
  std::optional<std::string> main_display_id() override { return std::nullopt; }

 private:
  struct Record {
    int monitor = 0;
    bool layer = false;
  };

  asio::awaitable<PanelResult<>> existing(std::string label) {
    auto work = [this, label]() -> PanelResult<> {
      if (!parts_.app.window(label)) return std::unexpected(CapturePanelError::Unavailable);
      return {};
    };
    co_return co_await panel_call(std::move(work));
  }

  PanelResult<> apply_mode(const std::string& label, bool editor) {
    shell::main_thread::assert_current();
    shell::WebWindow* window = parts_.app.window(label);
    auto record = records_.find(label);
    if (!window || record == records_.end()) return std::unexpected(CapturePanelError::Unavailable);
    if (record->second.layer) {
      // An editor lets the person click into other windows and type there.
      if (editor) LayerShell::get()->set_keyboard(GTK_WINDOW(window->widget()), LayerShell::Keyboard::on_click);
    }
    gtk_window_set_accept_focus(GTK_WINDOW(window->widget()), TRUE);
    return {};
  }

  PanelResult<> take_keyboard(const std::string& label) {
    shell::WebWindow* window = parts_.app.window(label);
    auto record = records_.find(label);
    if (!window || record == records_.end()) return std::unexpected(CapturePanelError::Unavailable);
    auto* gtk = GTK_WINDOW(window->widget());
    // Only one surface holds the keyboard, exclusively. The others take none,
    // not one on click: else the compositor hands it to one of them whenever
    // it rearranges their output (a recording's bar placed there), away from
    // the area selected on this one. The pointer entering another overlay
    // moves the keyboard there (focus_selection).
    for (const auto& [other, kept] : records_) {
      if (other == label || !kept.layer) continue;
      if (shell::WebWindow* peer = parts_.app.window(other))
        LayerShell::get()->set_keyboard(GTK_WINDOW(peer->widget()), LayerShell::Keyboard::none);
    }
    if (record->second.layer) LayerShell::get()->set_keyboard(gtk, LayerShell::Keyboard::exclusive);
    else gtk_window_present(gtk);
    gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
    return {};
  }

  std::map<std::string, Record> records_;  // main thread only
};

}  // namespace

std::shared_ptr<capture::overlay::CaptureWindows> make_wayland_capture_windows(ShellParts parts) {
  return std::make_shared<WaylandCaptureWindows>(std::move(parts));
}

}  // namespace velmora::capture::panel::linux

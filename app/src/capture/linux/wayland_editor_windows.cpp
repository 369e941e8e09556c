#include "capture/linux/wayland_editor_windows.h"

#include <gtk/gtk.h>

#include <cmath>
#include <memory>

#include "capture/panel/linux/main_thread_calls.h"
#include "core/log.h"
#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/web_window.h"

namespace velmora::capture::linux {
namespace {

using editor_pointer::CapturePanelError;
using Outcome = std::expected<void, CapturePanelError>;

struct RegionFree {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using Region = std::unique_ptr<cairo_region_t, RegionFree>;

// The shape's device pixels in the surface's logical ones, grown outwards to
// whole pixels so no edge of a reported element stops taking clicks.
Region logical_region(const std::vector<editor_pointer::PixelRect>& shape, int scale) {
  Region region(cairo_region_create());
  for (const auto& r : shape) {
    const int left = static_cast<int>(std::floor(static_cast<double>(r.x) / scale));
    const int top = static_cast<int>(std::floor(static_cast<double>(r.y) / scale));
    const int right = static_cast<int>(std::ceil(static_cast<double>(r.x + static_cast<std::int64_t>(r.width)) / scale));
    const int bottom =
        static_cast<int>(std::ceil(static_cast<double>(r.y + static_cast<std::int64_t>(r.height)) / scale));
    const cairo_rectangle_int_t rect{left, top, right - left, bottom - top};
    cairo_region_union_rectangle(region.get(), &rect);
  }
  return region;
}

}  // namespace

WaylandEditorWindows::WaylandEditorWindows(shell::Application& app, std::function<bool(const std::string&)> is_editor)
    : app_(app), is_editor_(std::move(is_editor)) {}

bool WaylandEditorWindows::is_editor(const std::string& label) { return is_editor_(label); }

// Not a coroutine: the closure is made outside any coroutine frame (g++ 12
// destroys init-captures of lambdas made inside one twice).
asio::awaitable<Outcome> WaylandEditorWindows::update(std::string label, std::vector<platform::types::Rect> regions,
                                                      std::uint64_t revision) {
  auto work = [this, label = std::move(label), regions = std::move(regions), revision]() mutable {
    return apply(label, std::move(regions), revision);
  };
  return panel::linux::on_main(weak_from_this(), std::move(work),
                               Outcome{std::unexpected(CapturePanelError::Unavailable)});
}

void WaylandEditorWindows::forget(const std::string& label) {
  shell::main_thread::assert_current();
  shapes_.forget(label);
}

Outcome WaylandEditorWindows::apply(const std::string& label, std::vector<platform::types::Rect> regions,
                                    std::uint64_t revision) {
  shell::main_thread::assert_current();
  shell::WebWindow* window = app_.window(label);
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(window->widget()) : nullptr;
  if (gdk == nullptr) {
    shapes_.forget_report(label);
    return std::unexpected(CapturePanelError::Unavailable);
  }
  // An older or repeated report changes nothing and is no failure.
  if (!shapes_.accept(label, std::move(regions), revision)) return {};
  const int scale = std::max(gdk_window_get_scale_factor(gdk), 1);
  const auto width = static_cast<std::uint32_t>(std::max(gdk_window_get_width(gdk) * scale, 0));
  const auto height = static_cast<std::uint32_t>(std::max(gdk_window_get_height(gdk) * scale, 0));
  auto shape = shapes_.shape(label, width, height);
  if (!shape) {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  } else {
    Region region = logical_region(*shape, scale);
    gdk_window_input_shape_combine_region(gdk, region.get(), 0, 0);
  }
  // The region reaches the compositor with the surface's next commit.
  gdk_window_invalidate_rect(gdk, nullptr, FALSE);
  return {};
}

}  // namespace velmora::capture::linux

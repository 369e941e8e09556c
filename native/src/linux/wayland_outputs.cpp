/*
 * Reads the position and pixel size of each compositor output over a short-lived Wayland
 * connection. wayland_outputs drives two round trips: in the first, on_global binds the outputs
 * and the xdg-output manager; in the second, the logical positions arrive. The listener callbacks
 * write into the Bound records, which are turned into results only after both trips succeed.
 * pixel_scale_for then matches such a result to a monitor by its top-left corner.
 */
#include "linux/wayland_outputs.h"

#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "core/wayland/round_trip.h"

namespace velmora::native::linux_platform {
namespace {

struct DisplayClose {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
struct RegistryDestroy {
  void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};
struct ManagerDestroy {
  void operator()(zxdg_output_manager_v1* m) const { zxdg_output_manager_v1_destroy(m); }
};
struct XdgOutputDestroy {
  void operator()(zxdg_output_v1* o) const { zxdg_output_v1_destroy(o); }
};
// The release request exists only from a certain wl_output version on. An older proxy can only be
// destroyed on the client side, since sending a request it does not know is a protocol error.
struct OutputRelease {
  void operator()(wl_output* o) const {
    if (wl_output_get_version(o) >= WL_OUTPUT_RELEASE_SINCE_VERSION) wl_output_release(o);
    else wl_output_destroy(o);
  }
};

// What the callbacks have gathered for one output. Members are destroyed in reverse order, so
// logical goes before the output it was made from. placed records that a position arrived, because
// 0, 0 is a valid position and cannot mean unknown.
struct Bound {
  std::unique_ptr<wl_output, OutputRelease> output;
  std::unique_ptr<zxdg_output_v1, XdgOutputDestroy> logical;
  bool placed = false;
  WaylandOutput seen;
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  std::int32_t mode_width = 0;
  std::int32_t mode_height = 0;
};

struct Outputs {
  std::unique_ptr<zxdg_output_manager_v1, ManagerDestroy> manager;
  // Held by pointer because the listeners keep the address of each Bound, which must not change
  // when the vector grows.
  std::vector<std::unique_ptr<Bound>> bound;
};

// wl_output's own position is no help: wlroots sends 0, 0 for every output.
void on_geometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                 const char*, const char*, std::int32_t transform) {
  static_cast<Bound*>(data)->transform = transform;
}
void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  // A compositor may announce several modes; only the current one gives the size in use.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* b = static_cast<Bound*>(data);
  b->mode_width = width;
  b->mode_height = height;
}
// The empty handlers must stay: libwayland aborts when an event arrives for a null listener entry.
void on_done(void*, wl_output*) {}
void on_scale(void*, wl_output*, std::int32_t) {}
void on_name(void*, wl_output*, const char*) {}
void on_description(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener{on_geometry, on_mode, on_done, on_scale, on_name, on_description};

void on_logical_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* b = static_cast<Bound*>(data);
  b->seen.x = x;
  b->seen.y = y;
  b->placed = true;
}
void on_logical_size(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void on_logical_done(void*, zxdg_output_v1*) {}
void on_logical_name(void*, zxdg_output_v1*, const char*) {}
void on_logical_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kLogicalListener{on_logical_position, on_logical_size, on_logical_done, on_logical_name,
                                               on_logical_description};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* outputs = static_cast<Outputs*>(data);
  if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    // Bound at version 1, which already has the logical position event.
    outputs->manager.reset(
        static_cast<zxdg_output_manager_v1*>(wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1)));
    return;
  }
  if (std::strcmp(interface, wl_output_interface.name) != 0) return;
  auto bound = std::make_unique<Bound>();
  // Version 2 has the done event; the rest is in version 1.
  const std::uint32_t wanted = version < 4 ? version : 4;
  // Capped at 4, the version that added the name and description events, the last ones
  // kOutputListener handles. A compositor offering 5 is bound at 4, one offering 2 at 2.
  bound->output.reset(static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, wanted)));
  if (!bound->output) return;
  wl_output_add_listener(bound->output.get(), &kOutputListener, bound.get());
  outputs->bound.push_back(std::move(bound));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_remove};

// Both round trips together. A compositor that answers does so within
// milliseconds. A capture reads the outputs for its layout and again for each
// display's still, so one that never answers costs it a second per read, well
// inside the app's own limit for the helper (20 s), and its stills are cut at
// the monitors' root pixels.
constexpr std::chrono::milliseconds kOutputsWait{1000};

// True for the quarter turns, flipped or not, which swap width and height. A half turn or a plain
// flip keeps them.
bool turned(std::int32_t transform) {
  switch (transform) {
    case WL_OUTPUT_TRANSFORM_90:
    case WL_OUTPUT_TRANSFORM_270:
    case WL_OUTPUT_TRANSFORM_FLIPPED_90:
    case WL_OUTPUT_TRANSFORM_FLIPPED_270: return true;
    default: return false;
  }
}

}  // namespace

std::vector<WaylandOutput> wayland_outputs() {
  std::unique_ptr<wl_display, DisplayClose> display(wl_display_connect(nullptr));
  if (!display) return {};
  // Declared after display, so that on every early return the proxies in it are destroyed while
  // the connection still exists.
  Outputs outputs;
  std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
  if (!registry) return {};
  wl_registry_add_listener(registry.get(), &kRegistryListener, &outputs);
  // The first round trip lists the globals, the second their first events.
  const auto deadline = std::chrono::steady_clock::now() + kOutputsWait;
  // Both trips share one deadline, so time spent on the first is taken from the second. Without
  // the manager there are no logical positions, hence no outputs to report.
  if (!core::wayland::round_trip(display.get(), deadline) || !outputs.manager) return {};
  for (const auto& b : outputs.bound) {
    // Done after the first trip rather than in on_global, because globals come in no fixed order
    // and an output may be announced before the manager.
    b->logical.reset(zxdg_output_manager_v1_get_xdg_output(outputs.manager.get(), b->output.get()));
    if (b->logical) zxdg_output_v1_add_listener(b->logical.get(), &kLogicalListener, b.get());
  }
  if (!core::wayland::round_trip(display.get(), deadline)) return {};
  std::vector<WaylandOutput> found;
  for (const auto& b : outputs.bound) {
    // An output that lacks a position or a current mode is left out instead of being reported with
    // zeros.
    if (!b->placed || b->mode_width <= 0 || b->mode_height <= 0) continue;
    WaylandOutput output = b->seen;
    const bool sideways = turned(b->transform);
    // The mode is given before rotation: 3840x2160 turned by 90 degrees becomes 2160 wide and 3840
    // high.
    output.pixel_width = sideways ? b->mode_height : b->mode_width;
    output.pixel_height = sideways ? b->mode_width : b->mode_height;
    found.push_back(output);
  }
  outputs.bound.clear();  // released before the display goes
  return found;
}

// For a monitor 1920 wide at 0, 0 and an output there with 3840 pixels across, the result is 2.
// The corner must match exactly, and the first match wins. The width check keeps the division from
// a zero or negative divisor.
double pixel_scale_for(const screenshot::PixelRect& monitor, std::span<const WaylandOutput> outputs) {
  if (monitor.width <= 0) return 1;
  for (const WaylandOutput& output : outputs)
    if (output.x == monitor.x && output.y == monitor.y && output.pixel_width > 0)
      return static_cast<double>(output.pixel_width) / static_cast<double>(monitor.width);
  return 1;
}

}  // namespace velmora::native::linux_platform

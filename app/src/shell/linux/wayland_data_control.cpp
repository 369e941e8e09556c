/*
 * Connects to the compositor, lets the registry listener raise a flag while one bounded round trip
 * dispatches the announced globals, then returns that flag.
 */
#include "shell/linux/wayland_data_control.h"

#include <wayland-client.h>

#include <cstdint>
#include <memory>

#include "core/wayland/round_trip.h"

namespace velmora::shell::linux_platform {
namespace {

struct DisplayClose {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// Compares the text, not the pointers, and ignores the announced version. The flag is only ever
// raised, so later globals cannot clear it.
void on_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (kDataControlGlobal == interface) *static_cast<bool*>(data) = true;
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{on_global, on_global_remove};

}  // namespace

bool compositor_offers_data_control(std::chrono::milliseconds wait) {
  std::unique_ptr<wl_display, DisplayClose> display(wl_display_connect(nullptr));
  if (!display) return false;
  bool data_control = false;
  // Declared after the display so that it is destroyed first: the proxy must go before its
  // connection is closed.
  std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
  if (!registry) return false;
  wl_registry_add_listener(registry.get(), &kRegistryListener, &data_control);
  // The compositor sends every global before it answers a round trip made after the registry.
  if (!core::wayland::round_trip(display.get(), std::chrono::steady_clock::now() + wait)) return false;
  return data_control;
}

}  // namespace velmora::shell::linux_platform

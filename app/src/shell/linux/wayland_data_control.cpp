#include "shell/linux/wayland_data_control.h"

#include <poll.h>

#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora::shell::linux_platform {
namespace {

struct DisplayClose {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
struct CallbackDestroy {
  void operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
};

struct Seen {
  bool data_control = false;
  bool done = false;
};

void on_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (kDataControlGlobal == interface) static_cast<Seen*>(data)->data_control = true;
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_done(void* data, wl_callback*, std::uint32_t) { static_cast<Seen*>(data)->done = true; }
const wl_callback_listener kSyncListener{on_done};

// One read of the connection's events, waiting at most until `deadline`.
// False when the connection failed or the deadline passed.
bool read_once(wl_display* display, std::chrono::steady_clock::time_point deadline) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  const int ready = left.count() > 0 ? ::poll(&fd, 1, static_cast<int>(left.count())) : 0;
  if (ready <= 0) {
    wl_display_cancel_read(display);
    return false;
  }
  if (wl_display_read_events(display) < 0) return false;
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

bool compositor_offers_data_control(std::chrono::milliseconds wait) {
  std::unique_ptr<wl_display, DisplayClose> display(wl_display_connect(nullptr));
  if (!display) return false;
  Seen seen;
  std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
  if (!registry) return false;
  wl_registry_add_listener(registry.get(), &kRegistryListener, &seen);
  // The compositor sends every global before it answers a sync made after the registry.
  std::unique_ptr<wl_callback, CallbackDestroy> sync(wl_display_sync(display.get()));
  if (!sync) return false;
  wl_callback_add_listener(sync.get(), &kSyncListener, &seen);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!seen.done) {
    if (!read_once(display.get(), deadline)) return false;
  }
  return seen.data_control;
}

}  // namespace velmora::shell::linux_platform

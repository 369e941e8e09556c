/*
 * Holds the installed pin windows behind a mutex. Readers get their own shared pointer, so
 * replacing or clearing the slot can't destroy windows still in use.
 */
#include "results/pins/pin_windows.h"

#include <mutex>

namespace velmora::results::pins {

namespace {

std::mutex installed_mutex;
std::shared_ptr<PinWindows> installed;  // guarded by installed_mutex

}  // namespace

void install_pin_windows(std::shared_ptr<PinWindows> windows) {
  std::lock_guard lock(installed_mutex);
  installed = std::move(windows);
}

std::shared_ptr<PinWindows> installed_pin_windows() {
  std::lock_guard lock(installed_mutex);
  return installed;
}

}  // namespace velmora::results::pins

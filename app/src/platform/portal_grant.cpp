/*
 * Holds the latest granted or denied screenshot answer in one process-wide optional, with a mutex
 * so that threads can share it.
 */
#include "platform/portal_grant.h"

#include <mutex>

namespace velmora::platform {
namespace {

std::mutex noted_mutex;
std::optional<types::PermissionStatus> noted;  // guarded by noted_mutex

}  // namespace

void note_portal_screenshot(types::PermissionStatus status) {
  if (status != types::PermissionStatus::granted && status != types::PermissionStatus::denied) return;
  std::lock_guard lock(noted_mutex);
  // A later answer replaces the earlier one, in either direction.
  noted = status;
}

std::optional<types::PermissionStatus> noted_portal_screenshot() {
  std::lock_guard lock(noted_mutex);
  return noted;
}

void testing::forget_portal_screenshot() {
  std::lock_guard lock(noted_mutex);
  noted.reset();
}

}  // namespace velmora::platform

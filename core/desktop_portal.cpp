/*
 * Turns a bus name into an object-path element: one leading colon is dropped and dots become
 * underscores, since neither may stand there.
 */
#include "core/desktop_portal.h"

#include <algorithm>

namespace velmora::core::desktop_portal {

std::string request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPath) + "/request/" + sender + "/" + std::string(token);
}

}  // namespace velmora::core::desktop_portal

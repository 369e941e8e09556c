/*
 * Cuts a path at its slashes in one pass, copying no text: "/a//./b/" is absolute with the names a
 * and b.
 */
#include "core/path_components.h"

namespace velmora::core {

PathComponents path_components(std::string_view path) {
  PathComponents out;
  out.absolute = !path.empty() && path.front() == '/';
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view name = path.substr(i, j - i);
    if (!name.empty() && name != ".") out.names.push_back(name);
    // Steps past the separator; after the last name this exceeds the size and ends the loop.
    i = j + 1;
  }
  return out;
}

std::string_view last_path_name(std::string_view path) {
  auto c = path_components(path);
  return c.names.empty() ? std::string_view{} : c.names.back();
}

}  // namespace velmora::core

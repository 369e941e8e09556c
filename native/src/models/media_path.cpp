/*
 * Tests paths as text alone, without touching the file system; the stricter test builds on the
 * first.
 */
#include "models/media_path.h"

namespace velmora::native::models {

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool is_clean_absolute_media_path(std::string_view path) {
  if (!is_absolute_path(path)) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    // Only whole components count, so "/a/..b" passes and "/a/./b" does not.
    if (component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace velmora::native::models

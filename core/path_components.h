#pragma once
// A path as a sequence of whole names: repeated separators, a trailing separator
// and "." steps are not names. ".." is kept and never resolved, so callers can
// refuse it.

#include <string_view>
#include <vector>

namespace velmora::core {

struct PathComponents {
  bool absolute = false;
  std::vector<std::string_view> names;  // views into the path given

  bool operator==(const PathComponents&) const = default;
};

PathComponents path_components(std::string_view path);

// The last name of a path, or "" when it has none.
std::string_view last_path_name(std::string_view path);

// Two paths with the same root and the same names.
inline bool same_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

}  // namespace velmora::core

/*
 * Answers questions about paths by splitting their text into names and comparing or picking those
 * names, without touching the file system.
 */
#include "video_edit_models/edit_paths.h"

#include <algorithm>

#include "core/path_components.h"

namespace velmora::native::video_edit_models {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Compares whole names, so "/a/../b" is caught while "/a/x..y" is not.
bool has_dot_dot(std::string_view path) {
  const auto names = core::path_components(path).names;
  return std::find(names.begin(), names.end(), "..") != names.end();
}

std::string_view last_name(std::string_view path) { return core::last_path_name(path); }

namespace {

// Counts back from the last name: for "/a/b/c.mp4", steps 1 gives "b", 2 gives "a" and 3 gives
// nothing. The size test also keeps the unsigned subtraction from wrapping.
std::string_view name_from_end(std::string_view path, std::size_t steps) {
  const auto names = core::path_components(path).names;
  return names.size() > steps ? names[names.size() - 1 - steps] : std::string_view{};
}

}  // namespace

std::string_view parent_name(std::string_view path) { return name_from_end(path, 1); }
std::string_view grandparent_name(std::string_view path) { return name_from_end(path, 2); }

bool same_folder(std::string_view a, std::string_view b) {
  auto pa = core::path_components(a), pb = core::path_components(b);
  // A path without names has no folder to compare, and pop_back on an empty list is undefined.
  if (pa.names.empty() || pb.names.empty()) return false;
  pa.names.pop_back();
  pb.names.pop_back();
  return pa == pb;
}

std::string lowercase_extension(std::string_view path) {
  const std::string_view name = last_name(path);
  const std::size_t dot = name.rfind('.');
  // ".mp4" has its only dot at 0 and so has no extension; "a.b.MP4" gives "mp4".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string out(name.substr(dot + 1));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace velmora::native::video_edit_models

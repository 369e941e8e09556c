/*
 * Decides from the last path component alone whether a typed name already carries an accepted
 * extension, and appends one if it does not.
 */
#include "shell/save_name.h"

#include <algorithm>
#include <cctype>

namespace velmora::shell::save_name {
namespace {

bool same_ascii_case_ignored(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string with_extension(std::string_view path, std::span<const std::string> accepted, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path ending in a slash has no file name to extend.
  if (name.empty() || extension.empty()) return std::string(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden file's name, not an extension.
  if (dot != std::string_view::npos && dot > 0) {
    // With png accepted, "shot.final" has the unknown ending "final" and becomes "shot.final.png",
    // while "shot.PNG" stays as typed.
    const std::string_view typed = name.substr(dot + 1);
    const bool known = std::ranges::any_of(accepted, [&](const std::string& e) { return same_ascii_case_ignored(typed, e); });
    if (known) return std::string(path);
  }
  std::string out(path);
  if (!out.ends_with('.')) out += '.';
  out += extension;
  return out;
}

}  // namespace velmora::shell::save_name

/*
 * Compares paths and checks their form from their text. Equality splits both paths into components
 * and compares the two lists in order, so different spellings of one path can match. The extension
 * check and the absolute path check stand apart from that and use the standard path type's own
 * splitting.
 */
#include "editor/types/file_path.h"

#include <string_view>
#include <vector>

namespace velmora::editor::types {

namespace {

// Components as a path walk sees them: the root, then the names, with empty
// and "." names dropped after the first place.
std::vector<std::string_view> components(const std::string& text) {
  // The views point into `text`, so the list must not outlive it. "/a//./b/" gives "/", "a" and
  // "b".
  std::vector<std::string_view> out;
  std::string_view rest(text);
  if (!rest.empty() && rest.front() == '/') {
    out.emplace_back("/");
    rest.remove_prefix(1);
  }
  // After a root, "." is dropped at once; without one, "./a" keeps its "." and differs from "a".
  bool first = out.empty();
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (name.empty()) continue;
    if (name == "." && !first) continue;
    out.push_back(name);
    first = false;
  }
  return out;
}

}  // namespace

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a.native()) == components(b.native());
}

bool FilePath::operator==(const FilePath& other) const { return same_components(value, other.value); }

bool has_extension(const std::filesystem::path& path, std::string_view lower) {
  const std::string extension = path.extension().native();
  // The extra character is the dot. A file named just ".mp4" has no extension and stops here.
  if (extension.size() != lower.size() + 1) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = extension[i + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_clean_absolute(const std::filesystem::path& path) {
  if (!path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace velmora::editor::types

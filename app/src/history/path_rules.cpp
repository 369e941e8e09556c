/*
 * Compares and takes apart paths as text. Everything rests on components, which drops empty and
 * "." parts; because that also loses the leading slash, the other functions test is_absolute
 * separately. ".." is kept as a part and never resolved.
 */
#include "history/path_rules.h"

#include <algorithm>

namespace velmora::history::path_rules {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The returned views point into the text of `path`, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

bool has_parent_component(std::string_view path) {
  auto parts = components(path);
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

bool same_path(std::string_view a, std::string_view b) {
  return is_absolute(a) == is_absolute(b) && components(a) == components(b);
}

bool is_inside(std::string_view folder, std::string_view path) {
  if (is_absolute(folder) != is_absolute(path) || has_parent_component(folder) || has_parent_component(path)) {
    return false;
  }
  auto f = components(folder);
  auto p = components(path);
  // Whole components are compared, so "/a" holds "/a/b" but not "/ab". The size test also keeps
  // std::equal from reading past the end of `p`.
  return p.size() > f.size() && std::equal(f.begin(), f.end(), p.begin());
}

std::optional<std::string> parent_of(std::string_view path) {
  auto parts = components(path);
  if (parts.empty() || (parts.size() == 1 && !is_absolute(path))) return std::nullopt;
  std::string out = is_absolute(path) ? "/" : "";
  // Joins all parts but the last: "/a//b/c/" gives "/a/b", and "/a" gives "/".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

std::string_view file_name_of(std::string_view path) {
  auto parts = components(path);
  return parts.empty() ? std::string_view() : parts.back();
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace velmora::history::path_rules

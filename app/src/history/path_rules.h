#pragma once
// Path arithmetic of the history library on plain path text, compared component
// by component: "/a//b/" and "/a/b" name the same folder. Nothing here touches
// the file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::history::path_rules {

bool is_absolute(std::string_view path);
bool has_parent_component(std::string_view path);  // a ".." component

// Components without the empty and "." ones.
std::vector<std::string_view> components(std::string_view path);

bool same_path(std::string_view a, std::string_view b);

// `path` lies below `folder`: the folder's components are the path's leading
// components and the path has more of them. A path with a ".." component is
// never inside anything.
bool is_inside(std::string_view folder, std::string_view path);

// The folder holding `path` and its last component; none for "/" or a bare name.
std::optional<std::string> parent_of(std::string_view path);
std::string_view file_name_of(std::string_view path);

std::string join(std::string_view folder, std::string_view name);

}  // namespace velmora::history::path_rules

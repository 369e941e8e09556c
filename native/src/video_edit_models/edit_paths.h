#pragma once
// Path text rules of edit requests and projects. They work on the text only:
// nothing is opened or resolved, so a symbolic link is never followed here.
// Repeated separators and "." steps are not names; ".." is kept so it can be
// refused.

#include <string>
#include <string_view>

namespace velmora::native::video_edit_models {

// Only a path that begins with "/" is absolute.
bool is_absolute(std::string_view path);
bool has_dot_dot(std::string_view path);
// The last name, or "" when there is none.
std::string_view last_name(std::string_view path);
// The name of the folder that holds the last name, or "" when there is none.
std::string_view parent_name(std::string_view path);
// The name of the folder two steps up (the parent's parent), or "".
std::string_view grandparent_name(std::string_view path);
// Both paths have the same root and the same names but their last.
bool same_folder(std::string_view a, std::string_view b);
// The text after the last dot of the last name, lower-cased ASCII; "" for a
// name without a dot or with only a leading one.
std::string lowercase_extension(std::string_view path);

}  // namespace velmora::native::video_edit_models

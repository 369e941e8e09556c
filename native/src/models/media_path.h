#pragma once
// Pure text tests on media paths; they touch no file.

#include <string_view>

namespace velmora::native::models {

// Begins with "/".
bool is_absolute_path(std::string_view path);

// Absolute, and no component between slashes is "." or "..". The empty text fails.
bool is_clean_absolute_media_path(std::string_view path);

}  // namespace velmora::native::models

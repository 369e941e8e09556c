#pragma once
// Content types of served files, by file name extension (case-insensitive).

#include <string_view>

namespace velmora::shell {

// "application/octet-stream" for an unknown or missing extension.
std::string_view content_type_for(std::string_view path);

}  // namespace velmora::shell

#pragma once
// Content types of served files, by file name extension (case-insensitive).

#include <optional>
#include <string_view>

namespace velmora::shell {

// "application/octet-stream" for an unknown or missing extension.
std::string_view content_type_for(std::string_view path);

// The type of an image, audio or video file (the same as content_type_for),
// nullopt for everything else. SVG is left out: a document that runs scripts is
// no picture, whatever its type says.
std::optional<std::string_view> media_content_type_for(std::string_view path);

}  // namespace velmora::shell

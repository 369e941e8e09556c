#pragma once
// file:// URIs for the clipboard's file references.

#include <string>
#include <string_view>

namespace velmora::native::screenshot {

// "file://" and the absolute path with every byte outside the unreserved set
// (letters, digits, "-", ".", "_", "~") and "/" percent-encoded, so spaces,
// "%", "#", "?" and non-ASCII names survive a round trip.
std::string file_uri(std::string_view absolute_path);

}  // namespace velmora::native::screenshot

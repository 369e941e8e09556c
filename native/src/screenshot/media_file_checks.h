#pragma once
// File-system checks shared by the clipboard and share commands. None follows
// a symbolic link: the path itself must be the regular file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::native::screenshot::blocking {

// The size of a regular file that is not a symbolic link, from lstat.
std::optional<std::uint64_t> regular_file_size(const std::string& path);

// Reads the whole file when it is still a regular file of `min` to `max` bytes
// once opened (O_NOFOLLOW); the size is checked before any byte is read.
std::optional<std::string> read_regular_file(const std::string& path, std::uint64_t min, std::uint64_t max);

// At most the first 12 bytes are read; at least 8 must arrive and bytes 4 to 7
// must be "ftyp", the box that opens every MP4 file.
bool has_mp4_signature(const std::string& path);

}  // namespace velmora::native::screenshot::blocking

namespace velmora::native::screenshot {

// The text after the last "." of the last component, lower-cased ASCII; empty
// when there is none.
std::string lowercase_extension(std::string_view path);

// The last component of the path.
std::string_view file_name(std::string_view path);

}  // namespace velmora::native::screenshot

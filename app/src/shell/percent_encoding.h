#pragma once
// Percent-encoding of file paths inside `asset://localhost/` URLs.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::shell::percent_encoding {

// Encodes every byte except ASCII letters, digits and - _ . ! ~ * ' ( ), so the
// slashes of a path are encoded too (the page's convertFileSrc does the same).
std::string encode(std::string_view text);

// Decodes %XX escapes. Refuses a malformed escape and an encoded NUL, which would
// cut a path short once it reaches the file system.
std::optional<std::string> decode(std::string_view text);

}  // namespace velmora::shell::percent_encoding

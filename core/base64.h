#pragma once
// Standard Base64 (RFC 4648 alphabet with "=" padding), read strictly: no
// whitespace, no URL-safe letters, no missing or misplaced padding, and no stray
// bits in the last group.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::core::base64 {

std::string encode(std::string_view bytes);
std::string encode(const std::vector<std::uint8_t>& bytes);

// The decoded bytes, or nullopt when the text is not strict standard Base64.
// The empty text decodes to no bytes.
std::optional<std::string> decode(std::string_view text);

}  // namespace velmora::core::base64

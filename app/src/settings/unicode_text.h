#pragma once
// The few Unicode rules the settings checks need: counting scalar values and
// trimming white space, on UTF-8 text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora::settings {

bool is_valid_utf8(std::string_view text);

// Unicode scalar values in `text`, or nullopt when it is not valid UTF-8.
std::optional<std::size_t> scalar_count(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space
// property. Invalid UTF-8 is kept as it is (it is never white space).
std::string_view trim_white_space(std::string_view text);

}  // namespace velmora::settings

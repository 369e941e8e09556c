#pragma once
// Text measures the history rules are written in: lengths in Unicode scalar
// values, "blank" by the White_Space property, and C0/C1 control characters.
// Every function takes UTF-8; invalid input is reported, never repaired.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora::history::unicode_text {

bool is_valid_utf8(std::string_view text);

// Number of scalar values, or none when the text is not UTF-8.
std::optional<std::size_t> scalar_count(std::string_view text);

bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters (a view into
// `text`). Input must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// True when nothing but White_Space remains: the empty text is blank too.
bool is_blank(std::string_view text);

// U+0000..U+001F and U+007F..U+009F.
bool has_control_character(std::string_view text);

}  // namespace velmora::history::unicode_text

#pragma once
// The Unicode measures our text rules are written in, on UTF-8: lengths in
// scalar values, white space by the White_Space property, and the C0/C1
// control characters. Ill-formed input is reported, never repaired.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora::core::unicode_text {

bool is_valid_utf8(std::string_view text);

// Number of scalar values, or none when the text is not UTF-8 (overlong
// forms, surrogates and values past U+10FFFF are refused).
std::optional<std::size_t> scalar_count(std::string_view text);

// The White_Space property of Unicode 15.
bool is_white_space(char32_t c);

// `text` without leading and trailing White_Space characters (a view into
// `text`). Trimming stops at an ill-formed sequence: it is never white space.
std::string_view trim_white_space(std::string_view text);

// True when nothing but White_Space remains: the empty text is blank too.
bool is_blank(std::string_view text);

// True when the text begins or ends with a White_Space character.
bool has_outer_white_space(std::string_view text);

// U+0000..U+001F and U+007F..U+009F. Ill-formed text answers false.
bool has_control_character(std::string_view text);

}  // namespace velmora::core::unicode_text

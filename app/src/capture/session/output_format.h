#pragma once
// The two formats a screenshot output is written in.

#include <expected>
#include <string_view>

#include "capture/session/session_error.h"

namespace velmora::capture::session {

enum class OutputFormat { png, jpeg };

// "png", or "jpg"/"jpeg", in any ASCII case; anything else (the empty text too)
// is unsupported_output_format.
std::expected<OutputFormat, SessionError> parse_output_format(std::string_view text);

// Whether a file-name extension (without the dot, any ASCII case) names `format`.
bool matches_extension(OutputFormat format, std::string_view extension);

// The extension written: always lower case, three letters.
std::string_view extension(OutputFormat format);

}  // namespace velmora::capture::session

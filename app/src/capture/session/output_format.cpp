/*
 * Translates between format names and OutputFormat. Parsing is the single place that knows the
 * accepted spellings, and extension matching goes through it, so "JPEG" matches a format whose
 * written extension is "jpg".
 */
#include "capture/session/output_format.h"

#include <algorithm>

namespace velmora::capture::session {

namespace {

// Only the first argument is folded, so the second must already be lower case.
bool equals_ascii_folded(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
           return x == y;
         });
}

}  // namespace

std::expected<OutputFormat, SessionError> parse_output_format(std::string_view text) {
  if (equals_ascii_folded(text, "png")) return OutputFormat::png;
  if (equals_ascii_folded(text, "jpg") || equals_ascii_folded(text, "jpeg")) return OutputFormat::jpeg;
  return std::unexpected(SessionErrorKind::unsupported_output_format);
}

bool matches_extension(OutputFormat format, std::string_view ext) {
  auto parsed = parse_output_format(ext);
  // An unknown extension fails to parse and so matches neither format.
  return parsed && *parsed == format;
}

std::string_view extension(OutputFormat format) { return format == OutputFormat::png ? "png" : "jpg"; }

}  // namespace velmora::capture::session

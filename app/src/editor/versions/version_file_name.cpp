/*
 * Builds a version's file name from its position and a cleaned form of its title, keeping the
 * original bytes of the characters that pass the filter.
 */
#include "editor/versions/version_file_name.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

#include "core/unicode_text.h"

namespace velmora::editor::versions {

namespace {

bool kept(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
         c == ' ' || c == '-' || c == '_';
}

}  // namespace

std::string clean_version_name(std::string_view name) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const int32_t length = static_cast<int32_t>(name.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    // Moves the index past the whole character, so start and at bracket its bytes.
    U8_NEXT(bytes, at, length, c);
    // An ill-formed sequence comes back negative and is dropped like any
    // other character that is not kept.
    if (c >= 0 && kept(c)) out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
  }
  // Trimmed after filtering, because dropped characters can leave spaces at the ends.
  std::string trimmed(core::unicode_text::trim_white_space(out));
  return trimmed.empty() ? std::string("Video") : trimmed;
}

std::string version_file_name(std::size_t position, std::string_view name) {
  char number[24];
  // Pads to at least two digits: position 3 with "Intro/Outro" gives "03-IntroOutro.mp4", and 100
  // stays "100".
  std::snprintf(number, sizeof number, "%02zu", position);
  return std::string(number) + "-" + clean_version_name(name) + ".mp4";
}

}  // namespace velmora::editor::versions

/*
 * Builds a file URI byte by byte, so a multi-byte character becomes several escapes.
 */
#include "screenshot/file_uri.h"

namespace velmora::native::screenshot {

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : absolute_path) {
    // Without the cast a negative char would index kHex out of range. Byte 0xC3 gives 12 and 3,
    // hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

}  // namespace velmora::native::screenshot

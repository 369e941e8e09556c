#include "video_edit_models/text_measure.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace velmora::native::video_edit_models {

std::size_t grapheme_count(std::string_view utf8) {
  if (utf8.empty()) return 0;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without break data every scalar value counts as one character: never fewer
  // characters than a grapheme count would give, so no limit is passed by it.
  if (U_FAILURE(status) || !it) return scalar_count(utf8);
  it->setText(text);
  std::size_t count = 0;
  for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
  return count;
}

std::size_t scalar_count(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

namespace {

// Space separators, line and paragraph separators, tab to carriage return and
// next line: the white space and line breaks that trimming removes.
bool is_trimmed(UChar32 c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  const std::int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

bool is_blank(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !is_trimmed(c)) return false;
  }
  return true;
}

}  // namespace velmora::native::video_edit_models

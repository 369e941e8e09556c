#include "video_edit_models/text_measure.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>

namespace velmora::native::video_edit_models {

namespace {

// Plain ASCII, where every character but a CR LF pair stands alone.
std::optional<std::size_t> ascii_grapheme_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return std::nullopt;
    if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) ++count;
  }
  return count;
}

// One iterator per thread: making one loads the break rules each time.
icu::BreakIterator* character_breaks() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return it.get();
}

}  // namespace

std::size_t grapheme_count(std::string_view utf8) {
  if (auto ascii = ascii_grapheme_count(utf8)) return *ascii;
  icu::BreakIterator* it = character_breaks();
  // Without break data every scalar value counts as one character: never fewer
  // characters than a grapheme count would give, so no limit is passed by it.
  if (it == nullptr) return scalar_count(utf8);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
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

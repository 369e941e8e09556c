/*
 * Runs one table of strings through the character count, the scalar count and the blank check,
 * since the two counts differ on CRLF, combining marks and joined emoji.
 */
#include "video_edit_models/text_measure.h"

#include <gtest/gtest.h>

namespace velmora::native::video_edit_models {
namespace {

TEST(TextMeasure, CharactersScalarsAndBlankness) {
  struct Case {
    const char* text;
    // A grapheme cluster counts once, so "\r\n\r\n" gives 2 here but 4 scalars.
    std::size_t characters;
    std::size_t scalars;
    // Also true for empty text.
    bool blank;
  };
  const Case cases[] = {
      {"", 0, 0, true},
      {"abc", 3, 3, false},
      {"a\r\nb", 3, 4, false},
      {"\r\n\r\n", 2, 4, true},
      {"e\u0301", 1, 2, false},
      {"\U0001F44D\U0001F3FD", 1, 2, false},           // thumbs up with a skin tone
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, 5, false},  // one family
      {"\u5B57\u5E55", 2, 2, false},
      {" \t\u00A0\u3000\u2028\u2029\u0085\v\f", 9, 9, true},
      {"\u200B", 1, 1, false},  // a zero-width space is not white space
  };
  for (const Case& c : cases) {
    // All rows share the same expectations, so the trace identifies the failing string.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(grapheme_count(c.text), c.characters);
    EXPECT_EQ(scalar_count(c.text), c.scalars);
    EXPECT_EQ(is_blank(c.text), c.blank);
  }
}

}  // namespace
}  // namespace velmora::native::video_edit_models

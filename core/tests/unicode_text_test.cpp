#include "core/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::core::unicode_text {
namespace {

TEST(UnicodeText, CountsScalarValuesAndRefusesIllFormedText) {
  struct Case {
    std::string text;
    std::optional<std::size_t> count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},             // été
      {"\xF0\x9F\x93\xB7", 1},              // one astral scalar value
      {"\xC0\xAF", std::nullopt},           // overlong '/'
      {"\xED\xA0\x80", std::nullopt},       // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},   // past U+10FFFF
      {"ab\xE2\x82", std::nullopt},         // cut short at the end
      {"\x80", std::nullopt},               // a lone continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scalar_count(c.text), c.count);
    EXPECT_EQ(is_valid_utf8(c.text), c.count.has_value());
  }
}

TEST(UnicodeText, TrimsWhiteSpaceOnBothSidesAndStopsAtIllFormedBytes) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\f", ""},
      {"\xE3\x80\x80name\xC2\xA0", "name"},    // ideographic space, no-break space
      {"\xE2\x80\xAF" "x" "\xE2\x80\xA8", "x"},  // narrow no-break space, line separator
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // zero-width space is not White_Space
      {" \xFF ", "\xFF"},
      {"a\xE2\x80", "a\xE2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty());
    EXPECT_EQ(has_outer_white_space(c.text), c.trimmed.size() != c.text.size());
  }
}

TEST(UnicodeText, FindsC0AndC1ControlCharacters) {
  EXPECT_TRUE(has_control_character("a\x01"));
  EXPECT_TRUE(has_control_character("a\x7F"));
  EXPECT_TRUE(has_control_character("a\xC2\x85"));  // NEL
  EXPECT_FALSE(has_control_character("a\xC2\xA0"));
  EXPECT_FALSE(has_control_character("\xFF\x01"));   // ill-formed text answers false
}

}  // namespace
}  // namespace velmora::core::unicode_text

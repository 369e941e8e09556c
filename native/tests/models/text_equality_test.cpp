/*
 * Tests that same_text compares by canonical equivalence, so different bytes can be equal, while
 * case and accents still count.
 */
#include "models/text_equality.h"

#include <gtest/gtest.h>

namespace velmora::native::models {
namespace {

TEST(TextEquality, CanonicallyEquivalentTextIsEqual) {
  struct Case {
    const char* name;
    std::string_view a, b;
    bool equal;
  };
  // Invalid UTF-8 still gets an answer: equal for the same bytes, unequal for FF and FE.
  const Case cases[] = {
      {"same ASCII", "window-42", "window-42", true},
      {"different ASCII", "window-42", "window-43", false},
      {"ASCII differing only in case", "abc", "ABC", false},
      {"precomposed and decomposed", "Caf\xC3\xA9", "Cafe\xCC\x81", true},
      {"a bare letter and its accented form", "Cafe", "Cafe\xCC\x81", false},
      // The Kelvin sign decomposes to a plain ASCII letter.
      {"ASCII and a singleton decomposition", "K", "\xE2\x84\xAA", true},
      {"identical bytes that are not UTF-8", "\xFF", "\xFF", true},
      {"different bytes that are not UTF-8", "\xFF", "\xFE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both orders are tried because equality must be symmetric, which a shortcut taken on one
    // argument could break.
    EXPECT_EQ(same_text(c.a, c.b), c.equal);
    EXPECT_EQ(same_text(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace velmora::native::models

/*
 * Checks that generated UUIDs are distinct version 4 values that survive a trip through text, and
 * which spellings parse and parse_any take or refuse.
 */
#include "core/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::core {
namespace {

TEST(Uuid, GeneratesDistinctVersion4Values) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    Uuid u = Uuid::v4();
    std::string text = u.to_string();
    EXPECT_EQ(u.version(), 4);
    // Index 19 is the first digit of the fourth group (8+1+4+1+4+1). The top two bits of that
    // digit are fixed at 10, which leaves 8, 9, a and b.
    EXPECT_TRUE(text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b') << text;
    EXPECT_EQ(Uuid::parse(text), u);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, ParsesOnlyTheCanonicalShape) {
  auto upper = Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->to_string(), "0f8fad5b-d9cb-469f-a165-70867728950e");

  // The last three are near misses: one digit short, a final g that is no hex digit, and a hyphen
  // one place late, which keeps the length at 36.
  const char* bad[] = {
      "",
      "0f8fad5bd9cb469fa16570867728950e",
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
      "0f8fad5b-d9cb-469f-a165-70867728950",
      "0f8fad5b-d9cb-469f-a165-70867728950g",
      "0f8fad5b-d9cb-469fa-165-70867728950e",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Uuid::parse(text), std::nullopt);
  }
}

TEST(Uuid, ParseAnyTakesTheFourUsualForms) {
  const auto canonical = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  for (const char* text : {"0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                           "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Uuid::parse_any(text), canonical);
  }
  // Mixtures of the accepted forms are refused; their lengths here are 34, 33 and 9, which match
  // none of them.
  for (const char* text : {"{0f8fad5bd9cb469fa16570867728950e}", "0f8fad5b-d9cb469fa16570867728950e", "urn:uuid:"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Uuid::parse_any(text), std::nullopt);
  }
}

}  // namespace
}  // namespace velmora::core

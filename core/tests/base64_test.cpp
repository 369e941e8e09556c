#include "core/base64.h"

#include <gtest/gtest.h>

namespace velmora::core::base64 {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  const std::string inputs[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
  const std::string expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AP8Q"};
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(encode(inputs[i]), expected[i]);
    EXPECT_EQ(decode(expected[i]), inputs[i]);
  }
}

TEST(Base64, RefusesEverythingButStrictStandardForm) {
  const char* bad[] = {
      "Zg",        // padding missing
      "Zg=",       // short padding
      "Zm9v\n",    // line break
      "Zm 9v",     // space
      "Zm9v-_==",  // URL-safe letters
      "Z===",      // too much padding
      "Zg==Zg==",  // padding inside
      "Zh==",      // stray bits in the last group
      "e30=e30=",  // padding before the end
      "Zm9=v",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decode(text), std::nullopt);
  }
}

}  // namespace
}  // namespace velmora::core::base64

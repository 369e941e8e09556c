/*
 * Feeds JSON bodies to the translation request decoder and checks which are accepted and that each
 * refusal carries an UnexpectedError. Most rows are built by body() and differ from a valid
 * request in one member.
 */
#include "screenshot/translation_request.h"

#include <gtest/gtest.h>

namespace velmora::native::screenshot {
namespace {

std::string body(std::string_view schema, std::string_view text, std::string_view source, std::string_view target) {
  return R"({"schemaVersion":)" + std::string(schema) + R"(,"text":")" + std::string(text) + R"(","sourceLanguage":")" +
         std::string(source) + R"(","targetLanguage":")" + std::string(target) + "\"}";
}

TEST(TranslationRequest, ChecksOfTheDecodedBody) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // One byte per letter, so this is exactly at the limit and one more "a" goes over it.
  const std::string longest(kMaxTranslationTextBytes, 'a');
  const Case cases[] = {
      {"detected source", body("1", "Hello", "auto", "fr"), true},
      {"named source", body("1", "Hello", "zh-Hans", "en"), true},
      {"text of 65536 bytes", body("1", longest, "en", "ja"), true},
      {"text of 65537 bytes", body("1", longest + "a", "en", "ja"), false},
      {"schema 2", body("2", "Hello", "auto", "fr"), false},
      {"blank text", body("1", " \\n\\t ", "auto", "fr"), false},
      {"only Unicode spaces and separators", body("1", "\\u3000\\u00a0\\u2028\\u0085", "auto", "fr"), false},
      {"text between Unicode spaces", body("1", "\\u3000Hello\\u2029", "auto", "fr"), true},
      {"auto target", body("1", "Hello", "en", "auto"), false},
      {"regional tag", body("1", "Hello", "en-US", "fr"), false},
      {"upper-case tag", body("1", "Hello", "auto", "FR"), false},
      {"traditional Chinese", body("1", "Hello", "auto", "zh-Hant"), false},
      {"not JSON", "{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decode_translation_request(c.body);
    EXPECT_EQ(got.has_value(), c.ok);
    if (!got) {
      // Reached only on refusal; an accepted body that should have failed is caught by the
      // comparison above.
      EXPECT_TRUE(std::holds_alternative<protocol::UnexpectedError>(got.error()));
    }
  }
}

}  // namespace
}  // namespace velmora::native::screenshot

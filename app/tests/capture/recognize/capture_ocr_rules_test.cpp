// The pure rules of text recognition: which windows may ask, what a copy puts
// on the clipboard, and what a translation request may hold.

#include <gtest/gtest.h>

#include "capture/text/text_rules.h"

namespace velmora::capture::text {
namespace {

// 36 characters long, so "capture-" plus this id is 44 bytes, and a label's separator has to stand
// at offset 44.
constexpr const char* kUuid = "0b0e2c47-3b7c-4f5c-9d1e-2a9f0c1d2e3f";

// A label passes on its form alone: the prefix, a hyphenated UUID, then a hyphen. What follows
// that hyphen may be empty, as the second case shows.
TEST(CaptureOcrRules, OnlyCaptureWindowLabelsPass) {
  struct Case {
    std::string label;
    bool accepted;
  };
  const std::string id = kUuid;
  // The refused labels each break one part of the form. The case without inner hyphens still has
  // 32 hex digits and four hyphens, but they stand behind the digits instead of between the
  // groups. The "g" case swaps just the last digit, so the length stays right and the hex check
  // has to catch it.
  const Case cases[] = {
      {"capture-" + id + "-DP-1", true},
      {"capture-" + id + "-", true},
      {"capture-" + id, false},  // 44 bytes: no separator after the UUID
      {"capture-" + id + "_DP-1", false},
      {"capture-0b0e2c473b7c4f5c9d1e2a9f0c1d2e3f----DP-1", false},
      {"capture-" + id.substr(0, 35) + "g-DP-1", false},
      {"editor-" + id + "-DP-1", false},
      {"coordinator", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(is_capture_window_label(c.label), c.accepted);
  }
}

TEST(CaptureOcrRules, JoiningTurnsEachBreakIntoOneSpaceAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string joined;
  };
  // CR LF counts as one break, a lone CR or LF as one each. So "\r\r\n\n" reads as CR, CR LF, LF
  // and gives three spaces. Nothing is trimmed or merged: "\n\n" becomes two spaces and a final
  // break leaves a trailing one. U+2027 and U+202A differ from the two Unicode separators only in
  // their last UTF-8 byte, which shows whether that whole sequence is compared.
  const Case cases[] = {
      {"one\r\ntwo\rthree\u2028four\n\nfive\n", "one two three four  five "},
      {"a\u2029b", "a b"},
      {"\r\r\n\n", "   "},
      {"  padded\ttab  ", "  padded\ttab  "},
      {"\u00e9\u2027\u202a", "\u00e9\u2027\u202a"},  // neighbours of the separators stay
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_text_lines(c.text, true), c.joined);
    EXPECT_EQ(format_text_lines(c.text, false), c.text);
  }
}

// Session and window label must both match the stored text before the result id is looked at; that
// id then picks the recognised text or its translation.
TEST(CaptureOcrRules, ACopySelectsTheRecognisedTextOrItsTranslationOfTheSameOwner) {
  const std::string label = std::string("capture-") + kUuid + "-DP-1";
  StoredText stored{"s1", label, {"r1", "recognised"}, TextResult{"t1", "translated"}};
  // An empty recognition is stored under valid ids, yet copying it is refused, so the clipboard is
  // not overwritten with nothing.
  StoredText empty{"s1", label, {"r1", ""}, std::nullopt};
  struct Case {
    const char* name;
    const StoredText* stored;
    std::string label;
    std::string session;
    std::string result;
    std::optional<std::string> copied;
  };
  const Case cases[] = {
      {"recognised", &stored, label, "s1", "r1", "recognised"},
      {"translation", &stored, label, "s1", "t1", "translated"},
      {"unknown result", &stored, label, "s1", "x", std::nullopt},
      {"other session", &stored, label, "s2", "r1", std::nullopt},
      {"other window", &stored, label + "x", "s1", "r1", std::nullopt},
      {"empty text", &empty, label, "s1", "r1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = copy_value(*c.stored, c.label, c.session, c.result);
    if (c.copied) {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, *c.copied);
    } else {
      ASSERT_FALSE(value.has_value());
      // Compared as JSON, so code, message and flag are all fixed: each refusal gives the same
      // answer, whichever check failed.
      EXPECT_EQ(value.error().to_json(), unavailable().to_json());
    }
  }
}

TEST(CaptureOcrRules, TranslationRequestsCheckSizeThenLanguages) {
  using E = bridge::TranslationError;
  struct Case {
    const char* name;
    std::string text;
    std::string source;
    std::string target;
    // Empty means the request is accepted.
    std::optional<E::Value> refused;
  };
  const std::string longest(65'536, 'a');
  const Case cases[] = {
      {"longest text", longest, "auto", "es", std::nullopt},
      {"one byte more", longest + "a", "auto", "es", E::too_long},
      {"too long beats a bad language", longest + "a", "xx", "auto", E::too_long},
      {"65,536 characters of 65,537 bytes", std::string(65'535, 'x') + "\u00e9", "en", "es", E::too_long},
      {"auto target", "hi", "en", "auto", E::invalid_language},
      {"case matters", "hi", "en", "ZH-HANS", E::invalid_language},
      {"regional tag", "hi", "en-US", "es", E::invalid_language},
      {"traditional Chinese", "hi", "en", "zh-Hant", E::invalid_language},
      {"every listed pair", "hi", "zh-Hans", "ja", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = translation_request(c.text, c.source, c.target);
    if (c.refused) {
      ASSERT_FALSE(request.has_value());
      EXPECT_EQ(request.error().value, *c.refused);
    } else {
      ASSERT_TRUE(request.has_value());
      // A string comparison also fixes the member order. The accepted texts hold no characters
      // that JSON escapes, so they can be pasted in as they are.
      EXPECT_EQ(core::json::write(request->to_json()).value(),
                R"({"schemaVersion":1,"text":")" + c.text + R"(","sourceLanguage":")" + c.source +
                    R"(","targetLanguage":")" + c.target + R"("})");
    }
  }
}

}  // namespace
}  // namespace velmora::capture::text

/*
 * Checks how timed words are grouped into cues, calling caption_cues directly with no audio or
 * recogniser. One table covers where a cue closes: pauses, the 5,000 ms span, the length limit for
 * the language and sentence ends. The other covers how text is cleaned before it reaches a cue.
 * Expected cues are compared whole, so times and joining spaces count as much as the words.
 */
#include "media_exports/caption_segmentation.h"

#include <gtest/gtest.h>

namespace velmora::native::media_exports {
namespace {

using Words = std::vector<CaptionCueDTO>;

// Words of 300 ms each, `pause_ms` apart.
Words spaced(const std::vector<std::string>& texts, std::int64_t pause_ms) {
  // With a pause of 700, three texts get 0 to 300, 1000 to 1300 and 2000 to 2300; with 0 each word
  // starts where the last one ended.
  Words out;
  std::int64_t at = 0;
  for (const std::string& t : texts) {
    out.push_back({at, at + 300, t});
    at += 300 + pause_ms;
  }
  return out;
}

TEST(CaptionSegmentation, CuesCloseAtPausesSpansLengthsAndSentenceEnds) {
  struct Case {
    const char* name;
    Words words;
    std::string language;
    Words cues;
  };
  // Limits are tested on both sides. Words of 10, 10, 10 and 9 letters with three spaces make 42
  // and stay together; a fourth word of 10 makes 43 and moves on. In zh-CN, 7 + 7 = 14 fits but 21
  // passes 20, while en-US counts 7 + 1 + 7 + 1 + 7 = 23, well under 42. An "e" with its combining
  // accent counts as one character, so ten of them weigh as much as "abcdefghij".
  const Case cases[] = {
      {"a full stop ends a cue", {{0, 300, "Hello"}, {350, 700, "there."}, {800, 1000, "Next"}}, "en-US",
       {{0, 700, "Hello there."}, {800, 1000, "Next"}}},
      {"other sentence ends", {{0, 300, "Why?"}, {310, 400, "Yes!"}, {410, 500, "\u597d\u3002"}, {510, 600, "x"}},
       "en-US", {{0, 300, "Why?"}, {310, 400, "Yes!"}, {410, 500, "\u597d\u3002"}, {510, 600, "x"}}},
      {"a pause of 700 ms splits", spaced({"a", "b", "c"}, 700), "en-US",
       {{0, 300, "a"}, {1000, 1300, "b"}, {2000, 2300, "c"}}},
      {"a pause of 699 ms joins", spaced({"a", "b", "c"}, 699), "en-US", {{0, 2298, "a b c"}}},
      {"overlapping words make no pause", {{0, 500, "a"}, {400, 800, "b"}}, "en-US", {{0, 800, "a b"}}},
      {"the span may reach exactly 5,000 ms", {{0, 4600, "a"}, {4700, 5000, "b"}}, "", {{0, 5000, "a b"}}},
      {"no word ending past 5,000 ms joins", {{0, 2000, "a"}, {2100, 4000, "b"}, {4100, 5001, "c"}}, "en-US",
       {{0, 4000, "a b"}, {4100, 5001, "c"}}},
      {"42 characters with spaces", spaced({"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghi"}, 0), "en-US",
       {{0, 1200, "abcdefghij abcdefghij abcdefghij abcdefghi"}}},
      {"43 characters split", spaced({"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"}, 0), "en-US",
       {{0, 900, "abcdefghij abcdefghij abcdefghij"}, {900, 1200, "abcdefghij"}}},
      {"zh-CN joins without spaces up to 20", spaced({"\u4f60\u597d\u4f60\u597d\u4f60\u597d\u4f60", "\u4e16\u754c\u4e16\u754c\u4e16\u754c\u4e16", "\u518d\u89c1\u518d\u89c1\u518d\u89c1\u518d"}, 0), "zh-CN",
       {{0, 600, "\u4f60\u597d\u4f60\u597d\u4f60\u597d\u4f60\u4e16\u754c\u4e16\u754c\u4e16\u754c\u4e16"},
        {600, 900, "\u518d\u89c1\u518d\u89c1\u518d\u89c1\u518d"}}},
      {"the same words under en-US", spaced({"\u4f60\u597d\u4f60\u597d\u4f60\u597d\u4f60", "\u4e16\u754c\u4e16\u754c\u4e16\u754c\u4e16", "\u518d\u89c1\u518d\u89c1\u518d\u89c1\u518d"}, 0), "en-US",
       {{0, 900, "\u4f60\u597d\u4f60\u597d\u4f60\u597d\u4f60 \u4e16\u754c\u4e16\u754c\u4e16\u754c\u4e16 \u518d\u89c1\u518d\u89c1\u518d\u89c1\u518d"}}},
      {"characters are what a reader sees", spaced({"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "abcdefghij", "abcdefghij", "abcdefghi"}, 0), "en-US",
       {{0, 1200, "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 abcdefghij abcdefghij abcdefghi"}}},
      {"a blank word neither ends nor extends", {{0, 300, "a"}, {300, 5000, "   "}, {400, 600, " b "}}, "en-US",
       {{0, 600, "a b"}}},
      {"one over-long word is a cue of its own", {{0, 6000, std::string(50, 'x')}, {6000, 6100, "y"}}, "en-US",
       {{0, 6000, std::string(50, 'x')}, {6000, 6100, "y"}}},
      {"no words", {}, "en-US", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(caption_cues(c.words, c.language), c.cues);
  }
}

TEST(CaptionSegmentation, CueTextsNeverCarryWhatTheApplicationRefuses) {
  struct Case {
    const char* name;
    Words words;
    Words cues;
  };
  std::string two_hundred_one;
  for (int i = 0; i < 201; ++i) two_hundred_one += "\u00e9";
  // The literal "\x7f" "c" is split because a hex escape would otherwise swallow the c as another
  // digit. Dropped words leave no double space behind: "a", controls, "b" gives "a b".
  const Case cases[] = {
      {"controls become spaces", {{0, 300, "a\tb\x7f" "c"}, {300, 600, "d\u0085e"}}, {{0, 600, "a b c d e"}}},
      {"a line feed too, and the edges are trimmed", {{0, 300, "\nfirst\r\n"}}, {{0, 300, "first"}}},
      {"a word of controls only is dropped", {{0, 300, "a"}, {300, 400, "\x01\x02"}, {400, 500, "b"}},
       {{0, 500, "a b"}}},
      {"text that is not UTF-8 is dropped", {{0, 300, "ok"}, {300, 400, "\xff\xfe"}}, {{0, 300, "ok"}}},
      {"a cue is cut to 200 scalars", {{0, 300, two_hundred_one}}, {{0, 300, two_hundred_one.substr(0, 400)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(caption_cues(c.words, "en-US"), c.cues);
  }
}

}  // namespace
}  // namespace velmora::native::media_exports

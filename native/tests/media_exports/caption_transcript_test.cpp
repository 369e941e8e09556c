/*
 * Checks how recognised speech turns into a caption transcript. word_of maps one segment to one
 * cue in whole milliseconds or to nothing, and merge folds a batch of cues into the words held so
 * far and answers the full list. Each merge case begins with a fresh transcript filled by a
 * confirmed merge. There is no separate getter in use here, so an empty confirmed batch serves to
 * read the state back.
 */
#include "media_exports/caption_transcript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::native::media_exports {
namespace {

using Words = std::vector<CaptionCueDTO>;

// Start and duration are rounded separately and then added. In the halves row 12.5 ms becomes 13
// and 0.5 ms becomes 1, giving an end of 14, whereas rounding the sum of 13.0 ms would give 13. A
// cue may end exactly at 60,000 ms but may not start there.
TEST(CaptionTranscript, SegmentsBecomeWordsOnlyInsideTheChunksMinute) {
  struct Case {
    const char* name;
    SpeechSegment segment;
    std::optional<CaptionCueDTO> word;
  };
  const std::string long_text(201, 'a');
  const Case cases[] = {
      {"plain", {1.2344, 0.3, "hello"}, CaptionCueDTO{1234, 1534, "hello"}},
      {"halves round away from zero", {0.0125, 0.0005, "a"}, CaptionCueDTO{13, 14, "a"}},
      {"last start inside the minute", {59.999, 0.001, "end"}, CaptionCueDTO{59999, 60000, "end"}},
      {"start at 60 s", {60.0, 0.5, "late"}, std::nullopt},
      {"negative start", {-0.001, 0.5, "early"}, std::nullopt},
      {"no duration", {1.0, 0.0, "x"}, std::nullopt},
      {"tiny duration still lasts 1 ms", {1.0, 0.0001, "x"}, CaptionCueDTO{1000, 1001, "x"}},
      {"duration over a minute", {0.0, 60.001, "x"}, std::nullopt},
      {"start not finite", {std::numeric_limits<double>::quiet_NaN(), 0.5, "x"}, std::nullopt},
      {"duration not finite", {1.0, std::numeric_limits<double>::infinity(), "x"}, std::nullopt},
      {"empty text", {1.0, 0.5, ""}, std::nullopt},
      {"201 scalars", {1.0, 0.5, long_text}, std::nullopt},
      {"200 scalars of two bytes each", {1.0, 0.5, [] {
                                           std::string s;
                                           // Each é takes two UTF-8 bytes, so this text is 400
                                           // bytes long and still accepted: the limit of 200
                                           // counts scalars, not bytes.
                                           for (int i = 0; i < 200; ++i) s += "\u00e9";
                                           return s;
                                         }()},
       CaptionCueDTO{1000, 1500, [] {
                       std::string s;
                       for (int i = 0; i < 200; ++i) s += "\u00e9";
                       return s;
                     }()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(word_of(c.segment), c.word);
  }
}

// Spans are half-open. A batch word at 400 to 500 fits exactly between Hello and world and removes
// neither, while 300 to 600 cuts into both and removes both.
TEST(CaptionTranscript, ConfirmedBatchReplacesTheWordsOfItsSpan) {
  const Words current = {{0, 400, "Hello"}, {500, 900, "world"}, {2000, 2300, "again"}};
  struct Case {
    const char* name;
    Words batch;
    Words merged;
  };
  const Case cases[] = {
      {"replaces only the overlapped word", {{450, 1000, "world,"}},
       {{0, 400, "Hello"}, {450, 1000, "world,"}, {2000, 2300, "again"}}},
      {"replaces every word it overlaps", {{300, 600, "x"}}, {{300, 600, "x"}, {2000, 2300, "again"}}},
      {"touching words are kept", {{400, 500, "big"}}, {{0, 400, "Hello"}, {400, 500, "big"}, {500, 900, "world"},
                                                        {2000, 2300, "again"}}},
      {"a batch after everything appends", {{3000, 3100, "end"}},
       {{0, 400, "Hello"}, {500, 900, "world"}, {2000, 2300, "again"}, {3000, 3100, "end"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionTranscript transcript;
    ASSERT_TRUE(transcript.merge(current, true));
    EXPECT_EQ(transcript.merge(c.batch, true), c.merged);
  }
}

TEST(CaptionTranscript, UnusableBatchAnswersNothingAndChangesNothing) {
  const Words current = {{0, 400, "Hello"}};
  struct Case {
    const char* name;
    Words batch;
  };
  const Case cases[] = {
      {"second word starts 1 ms before the first ends", {{1000, 1400, "a"}, {1399, 1600, "b"}}},
      {"negative start", {{-1, 100, "a"}}},
      {"start equals end", {{100, 100, "a"}}},
      {"past the minute", {{59000, 60001, "a"}}},
      {"empty text", {{100, 200, ""}}},
      {"over-long text", {{100, 200, std::string(201, 'x')}}},
      {"more than 8,192 words", [] {
         Words w;
         // The inclusive bound makes 8,193 words. The last runs from 57,344 to 57,349 ms and no
         // two overlap, so the count is the one rule this batch breaks.
         for (std::int64_t i = 0; i <= 8192; ++i) w.push_back({i * 7, i * 7 + 5, "w"});
         return w;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionTranscript transcript;
    ASSERT_TRUE(transcript.merge(current, true));
    EXPECT_EQ(transcript.merge(c.batch, true), std::nullopt);
    EXPECT_EQ(transcript.merge({}, true), current);
  }
}

TEST(CaptionTranscript, UnconfirmedOrEmptyBatchesLeaveTheWords) {
  CaptionTranscript transcript;
  const Words current = {{0, 400, "Hello"}};
  ASSERT_TRUE(transcript.merge(current, true));
  // This word would overlap Hello and replace it if confirmed. Unconfirmed, it is not merged, yet
  // the answer is still the current list and not nullopt.
  EXPECT_EQ(transcript.merge({{0, 900, "Hollow"}}, false), current);
  EXPECT_EQ(transcript.merge({}, true), current);
}

TEST(CaptionTranscript, TranscriptNeverGrowsPastItsBound) {
  CaptionTranscript transcript;
  Words first;
  // The last word ends at 57,342 ms, which leaves room for another word before the minute is over.
  for (std::int64_t i = 0; i < 8192; ++i) first.push_back({i * 7, i * 7 + 5, "w"});
  ASSERT_EQ(transcript.merge(first, true)->size(), 8192u);
  // One more word outside every span would make 8,193.
  EXPECT_EQ(transcript.merge({{59990, 59999, "extra"}}, true), std::nullopt);
  // The refused word must not have been stored on the way: the count is taken on the merged
  // result, not on the batch, which held just one word.
  EXPECT_EQ(transcript.merge({}, true)->size(), 8192u);
}

}  // namespace
}  // namespace velmora::native::media_exports

/*
 * Pins the JSON form of caption results and reply summaries, which other readers depend on. Shared
 * sample texts are parsed into the DTOs and the result is written back for an exact text
 * comparison; each status word then makes a round trip, and malformed results must fail to read.
 */
#include "media_exports/caption_records.h"

#include <gtest/gtest.h>

#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::media_exports {
namespace {

namespace fixtures = video_edit_models::testing;

// Drops one closing line feed, because the JSON writer adds none and the comparison with the
// sample is exact.
std::string without_line_feed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(CaptionRecords, ResultFileAndReplyMatchTheSharedSamples) {
  const std::string result_text = without_line_feed(fixtures::wire_fixture("captions/result.json"));
  auto result = CaptionResultDTO::from_json(fixtures::parse(result_text), "");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, CaptionStatus::ready);
  ASSERT_EQ(result->cues.size(), 3u);
  // The service writes the result compact, members in declaration order.
  EXPECT_EQ(core::json::write(result->to_json()), result_text);

  const core::json::Json reply = fixtures::parse(without_line_feed(fixtures::wire_fixture("captions/reply.json")));
  auto summary = CaptionSummaryDTO::from_json(reply["data"], "data");
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, (CaptionSummaryDTO{CaptionStatus::ready, 3}));
}

TEST(CaptionRecords, EveryStatusIsItsCaseNameAndNothingElseReads) {
  const std::pair<CaptionStatus, const char*> words[] = {
      {CaptionStatus::ready, "ready"},       {CaptionStatus::modelUnavailable, "modelUnavailable"},
      {CaptionStatus::permissionDenied, "permissionDenied"}, {CaptionStatus::tooLong, "tooLong"},
      {CaptionStatus::noSpeech, "noSpeech"}, {CaptionStatus::failed, "failed"},
  };
  for (const auto& [status, word] : words) {
    SCOPED_TRACE(word);
    const auto json = CaptionResultDTO::ended(status).to_json();
    EXPECT_EQ(json["status"], word);
    // Reading back must give an equal value, so writer and reader can't drift apart on a word.
    EXPECT_EQ(CaptionResultDTO::from_json(json, ""), CaptionResultDTO::ended(status));
  }
  // Four refusals: a capital letter in the status, no status, a status given as an object, and no
  // cues. Even a result without cues has to carry the empty array.
  for (const char* text : {R"({"schemaVersion":1,"status":"Ready","cues":[]})", R"({"schemaVersion":1,"cues":[]})",
                           R"({"schemaVersion":1,"status":{"ready":null},"cues":[]})",
                           R"({"schemaVersion":1,"status":"ready"})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CaptionResultDTO::from_json(fixtures::parse(text), ""));
  }
}

}  // namespace
}  // namespace velmora::native::media_exports

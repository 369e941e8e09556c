/*
 * Pins the exact JSON text of bridge answers: each case passes a C++ value through encode_result,
 * and written() serialises it for a whole-string comparison. Member order, spelling and spacing
 * therefore all count.
 */
#include "bridge/result_encoding.h"

#include <gtest/gtest.h>

#include "bridge/answers.h"
#include "lifecycle/maintenance_report.h"

namespace velmora::bridge {
namespace {

std::string written(const core::json::Json& value) { return core::json::write(value).value(); }

TEST(ResultEncoding, AnswersAreWrittenInTheirWireForm) {
  struct Case {
    std::string label;
    core::json::Json value;
    std::string text;
  };
  // An empty optional becomes null, both alone and inside a record, where its key stays. The
  // number is the largest unsigned 64-bit value, which would come out changed if it passed through
  // a double. Enumerators become camelCase words, so same_language is written sameLanguage.
  const Case cases[] = {
      {"unit", encode_result(Unit{}), "null"},
      {"absent optional", encode_result(std::optional<std::string>{}), "null"},
      {"present optional", encode_result(std::optional<std::string>{"screenshot"}), R"("screenshot")"},
      {"number", encode_result(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {"word", encode_result(ExportOutcome{ExportOutcome::cancelled}), R"("cancelled")"},
      {"list of words", encode_result(std::vector<ApplicationDragOutcome>{{ApplicationDragOutcome::dropped}}),
       R"(["dropped"])"},
      {"history flag", encode_result(HistorySavedAnswer{true}), R"({"historySaved":true})"},
      {"translation with result",
       encode_result(TranslationAnswer{{TranslationStatus::translated}, TextResult{"r1", "Bonjour"}}),
       R"({"status":"translated","result":{"id":"r1","text":"Bonjour"}})"},
      {"translation without result", encode_result(TranslationAnswer{{TranslationStatus::same_language}, std::nullopt}),
       R"({"status":"sameLanguage","result":null})"},
      {"absent record", encode_result(std::optional<lifecycle::MaintenanceReport>{}), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(written(c.value), c.text);
  }
}

}  // namespace
}  // namespace velmora::bridge

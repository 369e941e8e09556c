/*
 * Checks how history requests are read from JSON, how items are written back, and how the query
 * command joins the two around a store. Readers report the member that failed, and the command
 * turns such a failure into a text refusal. A request that reads well but that the store rejects
 * comes back as an error object instead. The command test uses an empty database in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include "core/json.h"
#include "history/database.h"
#include "history/query_command.h"
#include "history/types.h"
#include "history_test_support.h"

namespace velmora::history::types {
namespace {

using core::json::Json;

Json parse(const char* text) { return Json::parse(text); }

std::string compact(const Json& value) { return *core::json::write(value); }

TEST(HistoryQueryReader, ReadsObjectAndArrayForms) {
  struct Case {
    const char* json;
    std::optional<std::string> search;
    std::optional<HistoryKind> kind;
    bool favorites_only;
    std::uint32_t limit;
  };
  // Optional members may be absent or null, and unknown keys are ignored. A kind may be a string
  // or an object with one null member. The array form is positional and needs its seven values in
  // order. An empty search stays an empty string, distinct from no search, and a limit of 0 can be
  // read even though the store rejects it later.
  const Case cases[] = {
      {R"({"favoritesOnly":false,"limit":50})", {}, {}, false, 50},
      {R"({"favoritesOnly":true,"limit":0,"kind":null,"unknown":[1,2]})", {}, {}, true, 0},
      {R"({"limit":3,"favoritesOnly":false,"kind":"videoExport","search":"x"})", "x", HistoryKind::video_export,
       false, 3},
      {R"({"favoritesOnly":false,"limit":3,"kind":{"recording":null}})", {}, HistoryKind::recording, false, 3},
      {R"(["",null,true,null,null,null,20])", "", {}, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto q = core::json::read<HistoryQuery>(parse(c.json), "query");
    ASSERT_TRUE(q.has_value()) << q.error().message();
    EXPECT_EQ(q->search, c.search);
    EXPECT_EQ(q->kind, c.kind);
    EXPECT_EQ(q->favorites_only, c.favorites_only);
    EXPECT_EQ(q->limit, c.limit);
  }

  // Covers the members the table leaves out: a negative lower bound, and a nested cursor whose
  // unknown key is ignored.
  auto full = core::json::read<HistoryQuery>(
      parse(R"({"favoritesOnly":false,"limit":5,"createdFromMs":-1,"createdBeforeMs":9,)"
            R"("after":{"id":"x","createdAtMs":7,"extra":true}})"),
      "query");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->created_from_ms, -1);
  EXPECT_EQ(full->created_before_ms, 9);
  EXPECT_EQ(full->after, (HistoryCursor{7, "x"}));
}

TEST(HistoryQueryReader, RefusesWhatItCannotRead) {
  struct Case {
    const char* json;
    // The dotted path of the member at fault, or just "query" when the value as a whole has the
    // wrong shape.
    const char* failing_member;
  };
  // When both required members are missing, favoritesOnly is the one reported. Numbers must be
  // written as integers, so 50.0 fails. 4294967296 is 2^32, one too many for a 32-bit limit, and
  // 9223372036854775808 is 2^63, one too many for a signed 64-bit time. Kind names are
  // case-sensitive, and an array with six or eight elements instead of seven fails as a whole.
  const Case cases[] = {
      {R"({"limit":50})", "query.favoritesOnly"},
      {R"({})", "query.favoritesOnly"},
      {R"({"favoritesOnly":null,"limit":50})", "query.favoritesOnly"},
      {R"({"favoritesOnly":false})", "query.limit"},
      {R"({"favoritesOnly":false,"limit":null})", "query.limit"},
      {R"({"favoritesOnly":false,"limit":50.0})", "query.limit"},
      {R"({"favoritesOnly":false,"limit":-1})", "query.limit"},
      {R"({"favoritesOnly":false,"limit":4294967296})", "query.limit"},
      {R"({"favoritesOnly":false,"limit":5,"kind":"Screenshot"})", "query.kind"},
      {R"({"favoritesOnly":false,"limit":5,"search":3})", "query.search"},
      {R"({"favoritesOnly":false,"limit":5,"createdFromMs":1.0})", "query.createdFromMs"},
      {R"({"favoritesOnly":false,"limit":5,"createdBeforeMs":9223372036854775808})", "query.createdBeforeMs"},
      {R"({"favoritesOnly":false,"limit":5,"after":[7]})", "query.after"},
      {R"(["",null,true,null,null,null])", "query"},
      {R"(["",null,true,null,null,null,20,1])", "query"},
      {R"("query")", "query"},
      {R"(null)", "query"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto q = core::json::read<HistoryQuery>(parse(c.json), "query");
    ASSERT_FALSE(q.has_value());
    EXPECT_EQ(q.error().member, c.failing_member);
  }
}

TEST(HistoryDeleteRequests, OneBadElementRefusesTheList) {
  // Object and array forms may be mixed within one list, and the unknown key x is ignored.
  auto good = core::json::read<std::vector<HistoryDeleteRequest>>(
      parse(R"([{"id":"a","deleteFile":true,"x":1},["b",false]])"), "requests");
  ASSERT_TRUE(good.has_value());
  ASSERT_EQ(good->size(), 2u);
  EXPECT_EQ((*good)[0].id, "a");
  EXPECT_TRUE((*good)[0].delete_file);
  EXPECT_EQ((*good)[1].id, "b");
  EXPECT_FALSE((*good)[1].delete_file);

  // deleteFile is required in both forms, so a missing choice is never taken as a yes or a no. A
  // single request outside a list is refused too.
  for (const char* bad : {R"([{"id":"a"}])", R"([["a"]])", R"({"id":"a","deleteFile":true})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE((core::json::read<std::vector<HistoryDeleteRequest>>(parse(bad), "requests")).has_value());
  }
}

TEST(HistoryItemWriter, WritesAllSeventeenKeysWithNulls) {
  // Only some fields are set, so the expected text also fixes the defaults: unset optional fields
  // are written as null rather than left out, and favorite and missing are false.
  HistoryItem item;
  item.id = "0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e";
  item.kind = HistoryKind::video_export;
  item.created_at_ms = 12;
  item.title = "t";
  item.media_path = "/m/a.gif";
  item.mime_type = HistoryMimeType::gif;
  item.width_pixels = 1;
  item.height_pixels = 2;
  item.duration_ms = 30;
  item.size_bytes = 4;
  item.managed = true;
  EXPECT_EQ(compact(*item.to_json()),
            R"({"id":"0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e","kind":"videoExport","createdAtMs":12,"title":"t",)"
            R"("mediaPath":"/m/a.gif","thumbnailPath":null,"mimeType":"image/gif","widthPixels":1,)"
            R"("heightPixels":2,"durationMs":30,"thumbnailTimeMs":null,"sizeBytes":4,"favorite":false,)"
            R"("managed":true,"missing":false,"sourceSessionId":null,"editProjectPath":null})");

  // A path that is not valid UTF-8 cannot be written as JSON, so the writer returns an error
  // instead of altered text.
  item.thumbnail_path = "/t/\xff.jpg";
  EXPECT_FALSE(item.to_json().has_value());
}

TEST(HistoryUuidText, AcceptsTheStandardFormsAndKnowsTheCanonicalOne) {
  const char* canonical = "0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e";
  // Upper case, no hyphens, braces and the URN prefix all parse to the same UUID, and to_string
  // gives back the lower-case hyphenated form.
  for (const char* text : {canonical, "0B7C6F0E-8A1D-4C1E-9D8E-6F1A2B3C4D5E", "0b7c6f0e8a1d4c1e9d8e6f1a2b3c4d5e",
                           "{0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e}", "urn:uuid:0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(parse_uuid_text(text).has_value());
    EXPECT_EQ(parse_uuid_text(text)->to_string(), canonical);
    // Only text that already equals that form counts as canonical; being parseable is not enough.
    EXPECT_EQ(is_canonical_uuid(text), std::string_view(text) == canonical);
  }
  // Near misses: too short by one digit, braces around the form without hyphens, a plus sign where
  // a hyphen belongs, and a g among the hex digits.
  for (const char* text : {"", "abc", "0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5", "{0b7c6f0e8a1d4c1e9d8e6f1a2b3c4d5e}",
                           "0b7c6f0e-8a1d-4c1e-9d8e+6f1a2b3c4d5e", "0b7c6f0e8a1d4c1e9d8e6f1a2b3c4d5g"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_uuid_text(text).has_value());
  }
}

TEST(QueryHistoryCommand, AnswersThePageOrTheRightRefusal) {
  test_support::TempFolder root;
  auto db = database::HistoryDatabase::open(root.file("history.sqlite3"));
  ASSERT_TRUE(db.has_value());

  auto ok = query_command::blocking::query_history(**db, parse(R"({"query":{"favoritesOnly":false,"limit":50}})"));
  ASSERT_TRUE(ok.ok);
  // has_any_items is separate from the page, so a caller can tell an empty library from a query
  // that found nothing.
  EXPECT_EQ(compact(ok.value), R"({"items":[],"nextCursor":null,"hasAnyItems":false})");

  // These fail while the argument is read, before the store is asked. The last one has no query
  // member at all.
  for (const char* bad : {R"({"query":{"favoritesOnly":false,"limit":50.0}})", R"({"query":{"limit":50}})",
                          R"({"query":{"favoritesOnly":false,"limit":5,"kind":"Screenshot"}})", R"({})"}) {
    SCOPED_TRACE(bad);
    auto refused = query_command::blocking::query_history(**db, parse(bad));
    ASSERT_FALSE(refused.ok);
    ASSERT_TRUE(refused.value.is_string());
    // Only the fixed prefix is checked; the detail after it differs from case to case.
    EXPECT_TRUE(refused.value.get<std::string>().starts_with("invalid args `query` for command `query_history`: "));
  }

  // A limit of 0 passes the reader, so this refusal comes from the store and has the general error
  // object, not the argument text.
  auto store_refusal = query_command::blocking::query_history(**db, parse(R"({"query":{"favoritesOnly":false,"limit":0}})"));
  ASSERT_FALSE(store_refusal.ok);
  EXPECT_EQ(compact(store_refusal.value),
            R"({"code":"internal","message":"Local history is temporarily unavailable.","recoverable":true})");
}

}  // namespace
}  // namespace velmora::history::types

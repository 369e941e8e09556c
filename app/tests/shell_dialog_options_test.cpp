// The file dialogs' option records as pages send them. Under ASan a reader
// that outlives the object it reads fails here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "shell/dialogs.h"

namespace velmora::shell::dialogs {
namespace {

using core::json::Json;

TEST(DialogOptions, SaveOptionsReadEveryMemberOrTheirDefaults) {
  // The parsed JSON is a temporary that is gone after this statement, so the checks below read
  // options that must not refer back into it.
  auto given = SaveOptions::from_json(
      Json::parse(R"({"title":"Export edited video","defaultPath":"/home/u/Clip.mp4",)"
                  R"("filters":[{"name":"MP4 video","extensions":["mp4"]}]})"),
      "");
  ASSERT_TRUE(given);
  EXPECT_EQ(given->title, "Export edited video");
  EXPECT_EQ(given->default_path, "/home/u/Clip.mp4");
  ASSERT_EQ(given->filters.size(), 1u);
  EXPECT_EQ(given->filters[0].name, "MP4 video");
  EXPECT_EQ(given->filters[0].extensions, std::vector<std::string>{"mp4"});

  // A page may send null or an empty object, and both mean the same. A missing title becomes an
  // empty string, while a missing path stays absent, so the two cases remain distinct for the
  // path.
  for (const Json& absent : {Json(nullptr), Json::object()}) {
    SCOPED_TRACE(absent.dump());
    auto defaults = SaveOptions::from_json(absent, "");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->title, "");
    EXPECT_FALSE(defaults->default_path);
    EXPECT_TRUE(defaults->filters.empty());
  }
}

TEST(DialogOptions, OpenOptionsReadEveryMemberOrTheirDefaults) {
  // Both flags are sent as true because their default is false; a reader that skipped them would
  // otherwise go unnoticed.
  auto given = OpenOptions::from_json(
      Json::parse(R"({"title":"Choose","directory":true,"multiple":true,"defaultPath":"/home/u"})"), "");
  ASSERT_TRUE(given);
  EXPECT_EQ(given->title, "Choose");
  EXPECT_TRUE(given->directory);
  EXPECT_TRUE(given->multiple);
  EXPECT_EQ(given->default_path, "/home/u");

  // With null in place of the object both flags are off and no path is set, and reading it is not
  // an error.
  auto defaults = OpenOptions::from_json(Json(nullptr), "");
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->directory);
  EXPECT_FALSE(defaults->multiple);
  EXPECT_FALSE(defaults->default_path);
}

}  // namespace
}  // namespace velmora::shell::dialogs

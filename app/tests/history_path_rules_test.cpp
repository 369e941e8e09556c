/*
 * Pins the text rules for history paths: containment, parent, file name, equality and the search
 * for `..`. Each check passes literal strings, and no test creates a file.
 */
#include <gtest/gtest.h>

#include "history/path_rules.h"

namespace velmora::history::path_rules {
namespace {

TEST(HistoryPathRules, InsideComparesWholeComponentsAndRefusesParentSteps) {
  struct Case {
    const char* folder;
    const char* path;
    bool inside;
  };
  // Comparing whole components matters for /h/assets-old/x, which a bare prefix test would take as
  // inside /h/assets. The folder itself is not inside itself.
  const Case cases[] = {
      {"/h/assets", "/h/assets/x/capture.png", true},
      {"/h/assets/", "/h//assets/./x", true},
      {"/h/assets", "/h/assets", false},
      {"/h/assets", "/h/assets-old/x", false},
      {"/h/assets", "/h/assets/../secret", false},
      {"/h/thumbnails", "/h/thumbnails/../../etc/passwd", false},
      {"/h/assets", "h/assets/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.path);
    EXPECT_EQ(is_inside(c.folder, c.path), c.inside);
  }
}

TEST(HistoryPathRules, ParentsAndNames) {
  EXPECT_EQ(parent_of("/a/b/c.png"), "/a/b");
  EXPECT_EQ(parent_of("/a"), "/");
  EXPECT_EQ(parent_of("/"), std::nullopt);
  EXPECT_EQ(parent_of("name"), std::nullopt);
  EXPECT_EQ(file_name_of("/a/b/c.png"), "c.png");
  EXPECT_TRUE(same_path("/a//b/./c", "/a/b/c/"));
  EXPECT_FALSE(same_path("/a/b", "a/b"));
  // Only a component that is exactly `..` counts.
  EXPECT_TRUE(has_parent_component("/a/../b"));
  EXPECT_FALSE(has_parent_component("/a/..b"));
}

}  // namespace
}  // namespace velmora::history::path_rules

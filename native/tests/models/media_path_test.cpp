/*
 * Tests which paths count as absolute and which of those are also clean, meaning that no component
 * is a dot or dot-dot.
 */
#include "models/media_path.h"

#include <gtest/gtest.h>

namespace velmora::native::screenshot {
namespace {

TEST(MediaPath, CleanAbsolute) {
  struct Case {
    const char* path;
    bool absolute;
    bool clean;
  };
  // Only a whole component counts, so ..b and .c pass; doubled and trailing slashes are accepted
  // too.
  const Case cases[] = {
      {"", false, false},          {"/", true, true},           {"/a//b/", true, true},
      {"/a/./b", true, false},     {"/a/..", true, false},      {"/..", true, false},
      {"/a/..b/.c", true, true},   {"rel/a.png", false, false}, {"./a", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(models::is_absolute_path(c.path), c.absolute);
    EXPECT_EQ(models::is_clean_absolute_media_path(c.path), c.clean);
  }
}

}  // namespace
}  // namespace velmora::native::screenshot

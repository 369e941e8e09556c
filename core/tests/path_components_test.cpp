/*
 * Checks how a path splits into names, when two spellings count as the same path, and which name
 * comes last.
 */
#include "core/path_components.h"

#include <gtest/gtest.h>

namespace velmora::core {
namespace {

TEST(PathComponents, NamesOnlyWholeComponents) {
  struct Case {
    const char* path;
    bool absolute;
    std::vector<std::string_view> names;
  };
  // Empty and "." components drop out, but ".." stays a name. The empty path and "/" differ in the
  // absolute flag alone.
  const Case cases[] = {
      {"/r//segments/./a.mp4", true, {"r", "segments", "a.mp4"}},
      {"/r/segments/", true, {"r", "segments"}},
      {"a/../b", false, {"a", "..", "b"}},
      {"", false, {}},
      {"/", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_components(c.path), (PathComponents{c.absolute, c.names}));
  }
  EXPECT_TRUE(same_path("/r/s/recording.mp4", "/r//s/./recording.mp4"));
  EXPECT_FALSE(same_path("/r/s", "r/s"));
  EXPECT_EQ(last_path_name("/r/segments/"), "segments");
}

}  // namespace
}  // namespace velmora::core

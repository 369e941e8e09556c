#include <gtest/gtest.h>

#include <vector>

#include "startup/start_flags.h"

namespace velmora::startup {
namespace {

TEST(StartFlags, OnlyTheExactFlagAnywhereCounts) {
  struct Case {
    std::vector<const char*> arguments;
    bool flag;
  };
  const Case cases[] = {
      {{"velmora"}, false},
      {{"velmora", "--show-coordinator"}, true},
      {{"velmora", "--automation", "--show-coordinator"}, true},
      {{"--show-coordinator"}, true},
      {{"velmora", "--show-coordinator=1"}, false},
      {{"velmora", "--Show-Coordinator"}, false},
      {{"velmora", "--show-coordinator "}, false},
      {{"velmora", "-show-coordinator"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(show_coordinator_flag(c.arguments), c.flag);
  }
}

}  // namespace
}  // namespace velmora::startup

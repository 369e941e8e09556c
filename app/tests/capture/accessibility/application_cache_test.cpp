/*
 * Tests a cache that maps a process id to its accessibility element and calls the given look-up
 * only when it remembers none. The caller also passes a change count; a new count empties the
 * whole cache, not just the entry asked for.
 */
#include "capture/accessibility/application_cache.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::capture::accessibility {
namespace {

// Each look-up answers a new element, numbered in order, so a test can tell
// a remembered element from a fresh one.
struct Numbered final : Node {
  explicit Numbered(int n) : number(n) {}
  int number;
};

TEST(ApplicationCache, RemembersEachProcessUntilAnApplicationComesOrGoes) {
  struct Step {
    const char* name;
    std::int32_t pid;
    std::uint64_t changes;
    int element;  // the look-up that found it
  };
  // The steps share one cache and one counter, so their order matters. When the count goes from 0
  // to 1, process 42 gets element 3 and process 7 gets element 4, in place of 1 and 2.
  const Step steps[] = {
      {"the first question looks up", 42, 0, 1},
      {"asked again: remembered", 42, 0, 1},
      {"another process looks up", 7, 0, 2},
      {"the first process still remembered", 42, 0, 1},
      {"an application came or went: looked up afresh", 42, 1, 3},
      {"the other process forgotten too", 7, 1, 4},
      {"remembered again at the new count", 7, 1, 4},
  };
  ApplicationCache cache;
  int lookups = 0;
  auto look_up = [&](std::int32_t) -> Element { return std::make_shared<Numbered>(++lookups); };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    Element found = cache.find(s.pid, s.changes, look_up);
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<const Numbered&>(*found).number, s.element);
  }
}

// A null answer is not remembered, so an application that appears later can still be found even
// under an unchanged count.
TEST(ApplicationCache, AProcessWithoutApplicationIsAskedForAgain) {
  ApplicationCache cache;
  int lookups = 0;
  auto none = [&](std::int32_t) -> Element {
    ++lookups;
    return nullptr;
  };
  EXPECT_EQ(cache.find(42, 0, none), nullptr);
  EXPECT_EQ(cache.find(42, 0, none), nullptr);
  EXPECT_EQ(lookups, 2);
}

}  // namespace
}  // namespace velmora::capture::accessibility

#pragma once
// Remembers the application elements of the processes asked for, between
// searches, for as long as the tree reports no application coming or going.
// The hit test asks for the owner of the window under the pointer on every
// move, and finding it otherwise asks every application on the desktop for its
// process.

#include <cstdint>
#include <functional>
#include <map>

#include "capture/accessibility/tree.h"

namespace velmora::capture::accessibility {

class ApplicationCache {
 public:
  using LookUp = std::function<Element(std::int32_t pid)>;

  // `changes` counts the tree's application changes. The remembered element of
  // `pid` while the count is the one it was found at; else `look_up(pid)`,
  // remembered when it finds one. A change forgets every process.
  Element find(std::int32_t pid, std::uint64_t changes, const LookUp& look_up);

 private:
  std::uint64_t changes_ = 0;
  std::map<std::int32_t, Element> found_;  // at `changes_`
};

}  // namespace velmora::capture::accessibility

#pragma once
// Another application's accessibility tree, as the hit test, the drag selection
// and the content-edge collection read it. The AT-SPI form lives in linux/; tests
// give a fake tree. A Tree is used by one thread only (libatspi is not
// thread-safe), so every search runs as one job on the runner's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace velmora::capture::accessibility {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<float>;
using platform::types::Rect;

// One element of a tree, owned; the tree releases what it refers to when the
// last handle goes. A null handle stands for "not an element".
class Node {
 public:
  virtual ~Node() = default;
};
using Element = std::shared_ptr<Node>;

enum class ChildList { windows, children };

struct AtPoint {
  enum class Status { found, not_implemented, failed };
  Status status = Status::failed;
  Element element;  // set when found
};

class Tree {
 public:
  virtual ~Tree() = default;

  virtual bool trusted() = 0;
  // The application element of a process; null when none answers.
  virtual Element application(std::int32_t pid) = 0;
  // The messaging time-out for the next messages; false when it cannot be set.
  virtual bool set_timeout(const Element& element, Seconds timeout) = 0;
  // The deepest element at a point in global points.
  virtual AtPoint element_at(const Element& application, float x, float y) = 0;
  // The role text ("AXButton", ...) in UTF-8; none when it cannot be read.
  virtual std::optional<std::string> role(const Element& element) = 0;
  // Position and size in global points, unchecked.
  virtual std::optional<Rect> frame(const Element& element) = 0;
  virtual bool hidden(const Element& element) = 0;
  // Null on a failure or at the top.
  virtual Element parent(const Element& element) = 0;
  // 0 when the element has no such list; none on a failure.
  virtual std::optional<std::int64_t> count(const Element& element, ChildList list) = 0;
  // Exactly `count` elements from index 0, or none.
  virtual std::optional<std::vector<Element>> copy_children(const Element& element, ChildList list,
                                                            std::int64_t count) = 0;
  virtual bool same(const Element& a, const Element& b) = 0;

  // A depth-first walk from `root` follows, over by `until`: for each element
  // its role, whether it is hidden, its frame and its child count, then its
  // children in order, at most `elements` elements and none deeper than `depth`
  // below the root. A tree may send those queries ahead, until the next walk,
  // the next element_at or the end of the job; what every call answers is the
  // same, and no reply is waited for past `until`.
  virtual void expect_walk(const Element& root, std::uint32_t elements, std::uint32_t depth, Clock::time_point until) {
    (void)root, (void)elements, (void)depth, (void)until;
  }
};

// Runs jobs, one at a time and in order, on the one thread that may use the tree.
class TreeRunner {
 public:
  virtual ~TreeRunner() = default;
  // False when the job cannot be queued; a queued job always runs.
  virtual bool post(std::function<void(Tree&)> job) = 0;
};

}  // namespace velmora::capture::accessibility

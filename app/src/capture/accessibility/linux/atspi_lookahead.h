#pragma once
// The queries a depth-first walk over an AT-SPI subtree is going to make,
// planned ahead of it so they can be sent before it asks: every element's
// reads, then its children (once its child count is answered: all in one
// query, or the one child), then each child's reads, best first in the walk's
// own order. An element's place is its list of child indices from the root, so the
// plan sorts in the order the walk visits. When the walk asks about an element,
// whatever the plan still holds before it has been asked for or skipped, and is
// dropped. The plan only grows from answers it is given; it sends nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/accessibility/linux/atspi_calls.h"

namespace velmora::capture::accessibility::linux {

class WalkLookahead {
 public:
  // What the walk asks about one element, in its order; the child count last
  // or anywhere, children are planned when it is answered.
  using Reads = std::function<std::vector<Query>(const BusObject&)>;

  // A walk from `root`: at most `elements` elements, none deeper than `depth`
  // below it. Replaces any plan before.
  void start(const BusObject& root, std::uint32_t elements, std::uint32_t depth, Reads reads);
  void stop();

  // The walk asks about `object`: what comes before it goes.
  void reached(const BusObject& object);
  // The reply to a planned query: a child count plans the children, children
  // their reads. Other replies plan nothing.
  void answered(const Query& query, const Reply& reply);
  // The query the walk needs first of those planned, out of the plan.
  std::optional<Query> next();

  // Whether the walk is expected to come to `object`.
  bool placed(const BusObject& object) const { return places_.contains(object); }
  bool empty() const { return plan_.empty(); }

 private:
  using Place = std::vector<std::uint16_t>;
  // A place, then the step there: reads first, then the children's query.
  using Step = std::pair<Place, std::uint32_t>;
  static constexpr std::uint32_t kChildrenStep = 16;

  void plan_reads(const BusObject& object, const Place& place);
  void plan_child(const Place& parent, std::int32_t index, const BusObject& child);

  std::map<Step, Query> plan_;
  std::unordered_map<BusObject, Place, ObjectHash, SameObject> places_;
  Place reached_;
  std::uint32_t elements_left_ = 0;
  std::uint32_t depth_ = 0;
  Reads reads_;
};

}  // namespace velmora::capture::accessibility::linux

/*
 * Keeps the planned queries in a map sorted by place and step, so its first entry is what the walk
 * needs soonest. After start, the caller sends what next gives, feeds each reply to answered,
 * which adds queries, and reports the walk's progress to reached, which drops those it has passed.
 */
#include "capture/accessibility/linux/atspi_lookahead.h"

#include <limits>

namespace velmora::capture::accessibility::linux {

void WalkLookahead::start(const BusObject& root, std::uint32_t elements, std::uint32_t depth, Reads reads) {
  stop();
  reads_ = std::move(reads);
  depth_ = depth;
  elements_left_ = elements;
  if (elements_left_ == 0 || !reads_) return;
  // The root uses up one element. Its place is the empty list, which sorts before {0}, {0, 1} and
  // {1}.
  --elements_left_;
  places_.emplace(root, Place{});
  plan_reads(root, Place{});
}

void WalkLookahead::stop() {
  plan_.clear();
  places_.clear();
  reached_.clear();
  elements_left_ = 0;
  reads_ = nullptr;
}

void WalkLookahead::plan_reads(const BusObject& object, const Place& place) {
  std::uint32_t step = 0;
  for (Query& q : reads_(object)) {
    // Reads take steps 0 to 15, so the children's query at step 16 sorts after them; further reads
    // are not planned.
    if (step == kChildrenStep) break;
    plan_.emplace(Step{place, step++}, std::move(q));
  }
}

void WalkLookahead::reached(const BusObject& object) {
  auto it = places_.find(object);
  // Progress only moves forward: asking about an ancestor again changes nothing.
  if (it == places_.end() || it->second <= reached_) return;
  reached_ = it->second;
  while (!plan_.empty() && plan_.begin()->first.first < reached_) plan_.erase(plan_.begin());
}

void WalkLookahead::answered(const Query& query, const Reply& reply) {
  if (!reply.answered() || !reads_) return;
  auto parent = places_.find(query.object);
  if (parent == places_.end()) return;
  const Place place = parent->second;
  switch (query.ask) {
    case Ask::child_count: {
      // The walk past the element has listed its children itself.
      const std::int64_t count = reply.numbers[0];
      // Children are planned only if all of them fit: with 5 elements left, a count of 6 plans
      // none.
      if (place < reached_ || count <= 0 || count > elements_left_ || place.size() >= depth_) return;
      if (count > std::numeric_limits<Place::value_type>::max()) return;
      const Step step{place, kChildrenStep};
      plan_.emplace(step, count == 1 ? Query{Ask::child_at, query.object, 0, 0} : Query{Ask::children, query.object});
      return;
    }
    case Ask::child_at:
      if (reply.object) plan_child(place, query.a, *reply.object);
      return;
    case Ask::children:
      for (std::size_t i = 0; i < reply.children.size(); ++i)
        if (reply.children[i]) plan_child(place, static_cast<std::int32_t>(i), *reply.children[i]);
      return;
    default:
      return;
  }
}

void WalkLookahead::plan_child(const Place& parent, std::int32_t index, const BusObject& child) {
  // A child met twice keeps its first place, which also ends a tree that loops back on itself.
  if (elements_left_ == 0 || places_.contains(child)) return;
  Place place = parent;
  place.push_back(static_cast<Place::value_type>(index));
  if (place < reached_) return;
  --elements_left_;
  places_.emplace(child, place);
  plan_reads(child, place);
}

std::optional<Query> WalkLookahead::next() {
  if (plan_.empty()) return std::nullopt;
  auto first = plan_.begin();
  Query q = std::move(first->second);
  plan_.erase(first);
  return q;
}

}  // namespace velmora::capture::accessibility::linux

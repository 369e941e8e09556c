/*
 * Finds a web element's rectangle for each end of a drag, the anchor and the current point. lookup
 * asks container_at_point for each; that climbs from the element at the point, or has
 * container_in_tree walk down from the window if the application does not implement the point
 * query. Both routes feed ElementCandidates, from which pick chooses a rectangle, and
 * refined_bounds may then shrink one that encloses the other. One deadline and one element budget
 * cover both points and all retries.
 */
#include "capture/accessibility/drag_selection.h"

#include <cmath>
#include <thread>

#include "capture/accessibility/accessibility.h"

namespace velmora::capture::accessibility::drag_selection {

std::mutex LOOKUP_LOCK;

namespace {

using capture::capture_source::CaptureSource;

bool usable_point(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kMaxCoordinate &&
         std::fabs(p.y) <= kMaxCoordinate;
}

bool within(const Rect& outer, const Rect& inner) { return capture::capture_source::contains(outer, inner); }

bool take(std::uint32_t& budget) {
  if (budget == 0) return false;
  --budget;
  return true;
}

}  // namespace

// A point with a non-finite or out-of-range coordinate is inside no rectangle.
bool Point::is_inside(const Rect& r) const { return usable_point(*this) && inside(r, x, y); }

core::json::Json ElementBounds::to_json() const {
  return core::json::Json{{"start", start.to_json()}, {"end", end.to_json()}};
}

// A larger depth must mean nearer to the leaf. Among equal depths the first observed stays for
// best and cell, while groups keeps every group in order of observation.
void ElementCandidates::observe(std::string_view role, const Rect& rect, std::uint64_t depth) {
  if (!best || best->depth < depth) best = Candidate{depth, rect};
  if (role == "AXLayoutArea" || role == "AXGroup") groups.push_back({depth, rect});
  if (role == "AXCell" && (!cell || cell->depth < depth)) cell = Candidate{depth, rect};
}

// A cell wins outright. Otherwise the deepest group that is the best candidate itself, or exceeds
// its height by more than kTallerBy, is chosen, the later one on a tie. Without such a group the
// best candidate stands.
std::optional<Rect> pick(const ElementCandidates& c) {
  if (c.cell) return c.cell->rect;
  if (!c.best) return std::nullopt;
  const Candidate* chosen = nullptr;
  for (const auto& g : c.groups) {
    bool keep = g == *c.best || g.rect.height > c.best->rect.height + kTallerBy;
    if (keep && (chosen == nullptr || g.depth >= chosen->depth)) chosen = &g;
  }
  return chosen ? chosen->rect : c.best->rect;
}

// Shrinks c, the rectangle picked for p, when it encloses i, the one picked for the other end q.
// Call it on the candidates of p. No result means that c should stay.
std::optional<Rect> ElementCandidates::refined_bounds(const Rect& c, const Rect& i, Point p, Point q) const {
  if (cell) return std::nullopt;
  // Both ends lie in the inner rectangle, so it serves for both, provided p's own candidates
  // include it.
  if (p.is_inside(i)) {
    for (const auto& g : groups)
      if (g.rect == i) return i;
    if (best && best->rect == i) return i;
    return std::nullopt;
  }
  // A replacement must separate the ends. If c spans 0 to 400 vertically and i 0 to 90, then for p
  // at 150 and q at 50 a group from 110 to 200 qualifies: it holds p, not q, and does not meet i.
  auto qualifies = [&](const Rect& g) {
    return g != c && valid(c) && valid(g) && within(c, g) && p.is_inside(g) && !q.is_inside(g) &&
           !capture::capture_source::intersection(g, i);
  };
  // Takes the shallowest qualifying group, the opposite of pick's preference.
  const Candidate* chosen = nullptr;
  for (const auto& g : groups)
    if (qualifies(g.rect) && (chosen == nullptr || g.depth < chosen->depth)) chosen = &g;
  if (chosen) return chosen->rect;
  if (best && qualifies(best->rect)) return best->rect;
  return std::nullopt;
}

// An empty vector means no children; no value means the list could not be read whole.
std::optional<std::vector<Element>> children(Tree& tree, const Element& element, ChildList list,
                                             std::int64_t largest, Clock::time_point deadline) {
  if (!element || !apply_deadline_timeout(tree, element, deadline)) return std::nullopt;
  auto count = tree.count(element, list);
  // Checked before copying, so an oversized list is refused without fetching it.
  if (!count || *count < 0 || *count > largest) return std::nullopt;
  if (*count == 0) return std::vector<Element>{};
  if (!apply_deadline_timeout(tree, element, deadline)) return std::nullopt;
  auto items = tree.copy_children(element, list, *count);
  // A differing size means the list changed between the two messages.
  if (!items || static_cast<std::int64_t>(items->size()) != *count) return std::nullopt;
  for (const auto& item : *items)
    if (!item) return std::nullopt;
  return items;
}

std::optional<ElementCandidates> container_at_point(Tree& tree, const CaptureSource& source,
                                                    Clock::time_point deadline, std::uint32_t& budget, Point point) {
  if (source.window.owner_pid <= 0 || !point.is_inside(source.rect_points)) return std::nullopt;
  Element app = tree.application(source.window.owner_pid);
  if (!app || !apply_deadline_timeout(tree, app, deadline)) return std::nullopt;
  (void)copy_string_attribute(tree, app);
  AtPoint at = tree.element_at(app, static_cast<float>(point.x), static_cast<float>(point.y));
  if (at.status == AtPoint::Status::not_implemented)
    return container_in_tree(tree, app, source, deadline, budget, point);
  if (at.status != AtPoint::Status::found || !at.element) return std::nullopt;

  ElementCandidates candidates;
  bool inside_web = false;
  Element current = std::move(at.element);
  // Counts down while climbing, so that larger still means deeper, as in the downward walk, and
  // observe can compare depths the same way.
  std::uint64_t depth = kClimbDepth;
  for (int seen = 0; seen < kMaxClimb; ++seen, --depth) {
    if (!take(budget)) return std::nullopt;
    if (!current || !apply_deadline_timeout(tree, current, deadline)) return std::nullopt;
    auto role = copy_string_attribute(tree, current);
    if (!role) return std::nullopt;
    // The candidates count only if the climb passed a web area and ended at the source's own
    // window, not at another one covering the point.
    if (*role == "AXWindow") {
      auto frame = copy_frame(tree, current);
      if (inside_web && frame && matching_window_frame(*frame, source.rect_points) && candidates.best)
        return candidates;
      return std::nullopt;
    }
    // From the first web area upwards nothing more is observed; the rest of the climb only
    // confirms the window.
    if (*role == "AXWebArea" || inside_web) {
      inside_web = true;
    } else if (role_can_define_web_element(*role)) {
      if (auto frame = copy_frame(tree, current)) {
        auto usable = usable_frame(*frame, source.rect_points);
        // Clipping may have cut away the part that holds the point, so it is tested again.
        if (usable && point.is_inside(*usable)) candidates.observe(*role, *usable, depth);
      }
    }
    if (!apply_deadline_timeout(tree, current, deadline)) return std::nullopt;
    current = tree.parent(current);
    if (!current) return std::nullopt;
  }
  return std::nullopt;
}

// Every inspected window and every visited element costs one unit of budget. Failure to read any
// visited role or child list discards the whole search.
std::optional<ElementCandidates> container_in_tree(Tree& tree, const Element& application,
                                                   const CaptureSource& source, Clock::time_point deadline,
                                                   std::uint32_t& budget, Point point) {
  auto windows = children(tree, application, ChildList::windows,
                          std::min<std::int64_t>(kMaxWindows, budget), deadline);
  if (!windows || windows->empty()) return std::nullopt;
  Element window;
  for (auto& w : *windows) {
    if (!take(budget)) return std::nullopt;
    if (!w || !apply_deadline_timeout(tree, w, deadline)) return std::nullopt;
    auto frame = copy_frame(tree, w);
    if (frame && matching_window_frame(*frame, source.rect_points)) {
      window = std::move(w);
      break;
    }
  }
  if (!window) return std::nullopt;
  windows.reset();

  struct Entry {
    Element element;
    std::uint64_t depth;
    bool inside_web;
  };
  std::vector<Entry> queue{{std::move(window), 0, false}};
  ElementCandidates candidates;
  while (!queue.empty()) {
    Entry entry = std::move(queue.back());
    queue.pop_back();
    if (!take(budget)) return std::nullopt;
    if (entry.depth >= kWalkDepthLimit) return std::nullopt;
    if (!entry.element || !apply_deadline_timeout(tree, entry.element, deadline)) return std::nullopt;
    auto role = copy_string_attribute(tree, entry.element);
    if (!role) return std::nullopt;
    auto frame = copy_frame(tree, entry.element);
    // A valid frame that misses the point prunes the whole branch. Without a valid frame the
    // children are still searched.
    if (frame && valid(*frame) && !point.is_inside(*frame)) continue;
    bool children_inside_web = false;
    if (entry.inside_web) {
      if (frame && role_can_define_web_element(*role)) {
        if (auto usable = usable_frame(*frame, source.rect_points)) candidates.observe(*role, *usable, entry.depth);
      }
      // Once below a web area, all descendants count as web content.
      children_inside_web = true;
    } else {
      children_inside_web = *role == "AXWebArea";
    }
    // Leaves budget for the entries still queued; a longer child list fails the search.
    std::int64_t room = static_cast<std::int64_t>(budget) - static_cast<std::int64_t>(queue.size());
    auto kids = children(tree, entry.element, ChildList::children, room < 0 ? 0 : room, deadline);
    if (!kids) return std::nullopt;
    for (auto it = kids->rbegin(); it != kids->rend(); ++it)
      queue.push_back({std::move(*it), entry.depth + 1, children_inside_web});
  }
  if (Clock::now() >= deadline || !candidates.best) return std::nullopt;
  return candidates;
}

std::optional<ElementBounds> lookup(Tree& tree, const CaptureSource& source, Point anchor, Point point) {
  // A lookup that finds another one running gives up at once instead of queueing behind it.
  std::unique_lock lock(LOOKUP_LOCK, std::try_to_lock);
  if (!lock.owns_lock() || !tree.trusted()) return std::nullopt;
  const auto deadline = Clock::now() + kLookupDeadline;
  std::uint32_t budget = kLookupBudget;
  const bool same_point = anchor == point;

  for (;;) {
    auto a = container_at_point(tree, source, deadline, budget, anchor);
    std::optional<ElementCandidates> b;
    // The second search runs only if the first succeeded, and is saved altogether when both ends
    // coincide.
    if (a) b = same_point ? a : container_at_point(tree, source, deadline, budget, point);
    std::optional<Rect> s = a ? pick(*a) : std::nullopt;
    std::optional<Rect> e = b ? pick(*b) : std::nullopt;
    if (s && e) {
      if (*s != *e) {
        bool refined = false;
        // Only one end is refined: first the current point's rectangle if it encloses the
        // anchor's, and failing that the reverse.
        if (valid(*e) && valid(*s) && within(*e, *s)) {
          if (auto r = b->refined_bounds(*e, *s, point, anchor)) {
            e = r;
            refined = true;
          }
        }
        if (!refined && valid(*s) && valid(*e) && within(*s, *e)) {
          if (auto r = a->refined_bounds(*s, *e, anchor, point)) s = r;
        }
      }
      // A result completed after the deadline is dropped.
      if (Clock::now() >= deadline) return std::nullopt;
      return ElementBounds{*s, *e};
    }
    // Another attempt needs budget left and more than the pause itself before the deadline.
    if (budget == 0 || deadline - Clock::now() <= kRetryPause) return std::nullopt;
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace velmora::capture::accessibility::drag_selection

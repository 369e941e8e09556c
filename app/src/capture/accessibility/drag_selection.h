#pragma once
// The interface elements under a drag's anchor and current point, found in the
// accessibility tree of the application that owns the window under the drag.
// Bounded three ways (200 ms, 256 elements, a climb of 48 or a walk of depth
// 47); whatever cannot be settled gives nothing.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/accessibility/tree.h"
#include "capture/capture_source.h"
#include "core/json.h"

namespace velmora::capture::accessibility::drag_selection {

inline constexpr auto kLookupDeadline = std::chrono::milliseconds(200);
inline constexpr std::uint32_t kLookupBudget = 256;
inline constexpr auto kRetryPause = std::chrono::milliseconds(20);
inline constexpr std::uint64_t kClimbDepth = 48;
inline constexpr std::uint64_t kWalkDepthLimit = 48;  // an element this deep ends the walk
inline constexpr std::int64_t kMaxWindows = 32;
inline constexpr double kMaxCoordinate = 1'000'000;
inline constexpr double kTallerBy = 1;

// One lookup at a time in the process; taken without waiting.
extern std::mutex LOOKUP_LOCK;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
  // Finite, at most 1,000,000 in magnitude, and inside (half-open).
  bool is_inside(const Rect& r) const;
};

struct ElementBounds {
  Rect start;
  Rect end;
  core::json::Json to_json() const;
  bool operator==(const ElementBounds&) const = default;
};

struct Candidate {
  std::uint64_t depth = 0;
  Rect rect;
  bool operator==(const Candidate&) const = default;
};

struct ElementCandidates {
  std::optional<Candidate> best;  // the deepest observed; ties keep the first
  std::optional<Candidate> cell;  // the deepest AXCell; ties keep the first
  std::vector<Candidate> groups;  // every AXGroup and AXLayoutArea, in order

  void observe(std::string_view role, const Rect& rect, std::uint64_t depth);
  // Narrows container `c` around P so that it leaves out Q and the inner
  // element `i`; none when nothing qualifies.
  std::optional<Rect> refined_bounds(const Rect& c, const Rect& i, Point p, Point q) const;
  bool operator==(const ElementCandidates&) const = default;
};

// The rectangle that stands for the candidates: the cell, else the deepest
// group that equals the best element or is taller than it, else the best.
std::optional<Rect> pick(const ElementCandidates& candidates);

std::optional<std::vector<Element>> children(Tree& tree, const Element& element, ChildList list,
                                             std::int64_t largest, Clock::time_point deadline);

// `budget` is shared with the caller and decreased in place.
std::optional<ElementCandidates> container_at_point(Tree& tree, const capture::capture_source::CaptureSource& source,
                                                    Clock::time_point deadline, std::uint32_t& budget, Point point);
std::optional<ElementCandidates> container_in_tree(Tree& tree, const Element& application,
                                                   const capture::capture_source::CaptureSource& source,
                                                   Clock::time_point deadline, std::uint32_t& budget, Point point);

std::optional<ElementBounds> lookup(Tree& tree, const capture::capture_source::CaptureSource& source, Point anchor,
                                    Point point);

}  // namespace velmora::capture::accessibility::drag_selection

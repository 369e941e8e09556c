/*
 * Sorts a recording's events by kind into samples with a parallel array of their times, then
 * answers what shows at an instant by binary search over those times. The constructor appends to
 * both arrays of a kind together, so a position found in the times is valid in the samples. A
 * query does one search per kind for the marks, then walks back through the cursor samples for the
 * dwell test.
 */
#include "video_edit/interaction_event_index.h"

#include <algorithm>
#include <cmath>

namespace velmora::native::video_edit {
namespace {

// The last entry at or before t; with equal times the last of them.
std::optional<std::size_t> last_at_or_before(std::int64_t t, const std::vector<std::int64_t>& times) {
  const auto it = std::upper_bound(times.begin(), times.end(), t);
  if (it == times.begin()) return std::nullopt;
  return std::size_t(it - times.begin() - 1);
}

template <class S>
const S* fresh(const std::vector<S>& samples, const std::vector<std::int64_t>& times, std::int64_t t,
               std::int64_t shown_ms) {
  const auto i = last_at_or_before(t, times);
  // The limit itself still shows: a cursor sample at 1000 is returned at 1750 and gone at 1751.
  if (!i || t - times[*i] > shown_ms) return nullptr;
  return &samples[*i];
}

}  // namespace

InteractionEventIndex::InteractionEventIndex(std::span<const recording::InteractionEventDTO> events) {
  using namespace recording;
  for (const auto& dto : events) {
    if (const auto* e = std::get_if<InteractionCursorEvent>(&dto.event)) {
      cursors_.push_back({e->timestamp_ms, {e->x, top_down_y(e->y, e->coordinate_space)}, e->cursor_rendering});
      cursor_times_.push_back(e->timestamp_ms);
    } else if (const auto* c = std::get_if<InteractionClickEvent>(&dto.event)) {
      clicks_.push_back({c->timestamp_ms, {c->x, top_down_y(c->y, c->coordinate_space)}, c->button});
      click_times_.push_back(c->timestamp_ms);
    } else if (const auto* s = std::get_if<InteractionShortcutEvent>(&dto.event)) {
      shortcuts_.push_back({s->timestamp_ms, s->keys});
      shortcut_times_.push_back(s->timestamp_ms);
    }
  }
}

InteractionOverlayState InteractionEventIndex::state(std::int64_t t, std::int64_t dwell_threshold_ms) const {
  InteractionOverlayState out;
  out.cursor = fresh(cursors_, cursor_times_, t, kCursorShownMs);
  out.click = fresh(clicks_, click_times_, t, kClickShownMs);
  out.shortcut = fresh(shortcuts_, shortcut_times_, t, kShortcutShownMs);

  // Dwelling looks at the latest sample however old it is; drawing the marker
  // still needs a shown cursor.
  if (const auto latest = last_at_or_before(t, cursor_times_)) {
    const InteractionPoint p = cursors_[*latest].point;
    const std::int64_t limit = t - dwell_threshold_ms;
    // The test comes before the decrement, so the unsigned j stops at 0. Resting needs an unbroken
    // run of near samples back to the limit: at t 5000 with a threshold of 800, one at 4200 or
    // earlier must be reached before any that lies too far away.
    for (std::size_t j = *latest + 1; j-- > 0;) {
      const auto& q = cursors_[j];
      if (std::hypot(q.point.x - p.x, q.point.y - p.y) > kDwellDistance) break;
      if (q.timestamp_ms <= limit) {
        out.dwelling = true;
        break;
      }
    }
  }
  return out;
}

}  // namespace velmora::native::video_edit

/*
 * Turns recorded clicks into zooms on the output timeline. `generate` sets aside the overlays that
 * are not automatic, walks the clips in order, maps each usable click from source time and frame
 * position to output time and crop position, and hands the clicks to `Planner` one clip at a time.
 * For each click `Planner` skips it, extends its latest zoom or adds a new one, asking
 * `HandPlaced` whether a user's zoom is in the way. Events must come in time order, because the
 * scan never goes back and only the latest zoom is compared.
 */
#include "editor/auto_focus/auto_focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/uuid.h"

namespace velmora::editor::auto_focus {

namespace {

using types::NormalizedPoint;
using types::VideoEditEffect;
using Zoom = types::effects::Zoom;
using interactions::ClickEvent;
using interactions::CursorEvent;
using interactions::InteractionMouseButton;
using interactions::VideoInteractionEvent;

constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();

// Adds without wrapping; the test subtracts first, so it cannot overflow itself. With a = kMaxMs -
// 100 and b = 350 a plain sum would wrap to 249, while this gives kMaxMs.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kMaxMs - b ? kMaxMs : a + b; }
std::uint64_t floored_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Halves away from zero; negative (and NaN) gives 0, beyond the range the largest value.
std::uint64_t rounded_ms(double value) {
  // The negated form is what catches NaN, for which every ordering comparison is false; `value <=
  // 0` would let it through to the cast.
  if (!(value > 0)) return 0;
  const double r = std::round(value);
  // As a double this literal rounds to 2^64, the first value whose cast to 64 bits would be
  // undefined.
  if (r >= 18446744073709551615.0) return kMaxMs;
  return static_cast<std::uint64_t>(r);
}

double distance(const NormalizedPoint& a, const NormalizedPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::uint64_t timestamp_of(const VideoInteractionEvent& event) {
  return std::visit([](const auto& e) { return e.timestamp_ms; }, event);
}

struct Click {
  std::uint64_t t = 0;  // on the output timeline
  NormalizedPoint p;
};

// Holds pointers into the vector it is given, not copies, so that vector must outlive it and must
// not grow or lose elements while it is in use.
class HandPlaced {
 public:
  explicit HandPlaced(const std::vector<VideoEditEffect>& kept) {
    for (const auto& effect : kept) {
      if (const auto* zoom = std::get_if<Zoom>(&effect.payload)) zooms_.push_back(zoom);
    }
  }
  // Whether a zoom over [start, end], widened by the guard margin on both sides, meets one.
  bool touched(std::uint64_t start, std::uint64_t end) const {
    const std::uint64_t low = floored_sub(start, kGuardMs);
    const std::uint64_t high = add(end, kGuardMs);
    // Both comparisons are strict, so a gap of exactly the margin is free. Against a zoom over
    // 5000..7000, a candidate ending at 4650 widens to 5000 and passes; one ending at 4651 does
    // not.
    return std::ranges::any_of(zooms_, [&](const Zoom* z) { return z->start_ms < high && z->end_ms > low; });
  }

 private:
  std::vector<const Zoom*> zooms_;
};

class Planner {
 public:
  Planner(const HandPlaced& hand, bool follow_cursor, double scale)
      : hand_(hand), follow_cursor_(follow_cursor), scale_(scale) {}

  bool full() const { return created_.size() >= kZoomLimit; }
  std::vector<Zoom>& created() { return created_; }

  // The clicks of one clip spanning [clip_start, clip_end] on the output timeline.
  void plan_clip(const std::vector<Click>& clicks, std::uint64_t clip_start, std::uint64_t clip_end) {
    for (std::size_t i = 0; i < clicks.size() && !full(); ++i) {
      const Click* next = i + 1 < clicks.size() ? &clicks[i + 1] : nullptr;
      plan_click(clicks[i], next, clip_start, clip_end);
    }
  }

 private:
  void plan_click(const Click& click, const Click* next, std::uint64_t clip_start, std::uint64_t clip_end) {
    const std::uint64_t t = click.t;
    // Within a burst only the later click counts: with clicks at 1000 and 1300 that lie 0.3 apart,
    // the first is dropped. `next` is null for a clip's last click, so bursts are not seen across
    // clips.
    if (next && next->t < add(t, kBurstGapMs) && distance(next->p, click.p) > kBurstDistance) return;

    const std::uint64_t end = std::min(add(t, kZoomLengthMs), clip_end);
    if (floored_sub(end, t) < kMinZoomMs) return;
    if (hand_.touched(t, end)) return;

    Zoom* previous = created_.empty() ? nullptr : &created_.back();
    // The `clip_start` test keeps a merged zoom inside one clip, since the latest zoom may belong
    // to an earlier one.
    if (previous && previous->start_ms >= clip_start && t <= add(previous->end_ms, kMergeGapMs) &&
        distance(click.p, previous->center) < kMergeDistance) {
      // For a zoom over 1000..4000, a nearby click at 3500 extends it to 6500. A further one at
      // 6000 would reach 9000 but is capped at 7500, which is 6500 ms after the start.
      const std::uint64_t extended = std::min(add(previous->start_ms, kMergeLimitMs), end);
      // Only the added stretch is checked against the user's zooms. If it cannot grow, the click
      // is still used up and starts no zoom of its own.
      if (extended > previous->end_ms && !hand_.touched(previous->end_ms, extended)) previous->end_ms = extended;
      return;
    }
    if (previous && t < add(previous->end_ms, kGuardMs)) {
      // The previous zoom gives way, but never below the minimum length.
      if (floored_sub(floored_sub(t, kGuardMs), previous->start_ms) < kMinZoomMs) return;
      previous->end_ms = floored_sub(t, kGuardMs);
    }
    Zoom zoom;
    zoom.id = std::string(kZoomIdPrefix) + core::Uuid::v4().to_string();
    zoom.start_ms = t;
    zoom.end_ms = end;
    zoom.center = click.p;
    zoom.scale = scale_;
    zoom.follow_cursor = follow_cursor_;
    created_.push_back(std::move(zoom));
  }

  const HandPlaced& hand_;
  bool follow_cursor_;
  double scale_;
  std::vector<Zoom> created_;
};

bool is_automatic(const VideoEditEffect& effect) {
  const auto* zoom = std::get_if<Zoom>(&effect.payload);
  return zoom && zoom->id.starts_with(kZoomIdPrefix);
}

}  // namespace

std::expected<types::VideoEditProject, AutoFocusError> generate(const types::VideoEditProject& project,
                                                                const std::vector<VideoInteractionEvent>& events,
                                                                bool follow_cursor, double scale) {
  const bool has_cursor = std::ranges::any_of(
      events, [](const VideoInteractionEvent& e) { return std::holds_alternative<CursorEvent>(e); });
  // The finite test is needed because NaN would pass both range comparisons.
  if (!std::isfinite(scale) || scale < kMinScale || scale > kMaxScale || events.size() > kEventLimit ||
      project.clips.size() > kClipLimit || project.overlays.size() > kOverlayLimit || (follow_cursor && !has_cursor))
    return std::unexpected(AutoFocusError::invalid_input);

  std::vector<VideoEditEffect> kept;
  for (const auto& effect : project.overlays) {
    if (!is_automatic(effect)) kept.push_back(effect.clone());
  }
  const HandPlaced hand(kept);
  Planner planner(hand, follow_cursor, scale);

  const auto& crop = project.crop;
  std::size_t cursor = 0;  // only ever moves forward, across all clips
  std::uint64_t offset = 0;
  for (const auto& clip : project.clips) {
    if (planner.full()) break;
    const double span = static_cast<double>(clip.source_end_ms) - static_cast<double>(clip.source_start_ms);
    const std::uint64_t clip_end = add(offset, rounded_ms(span / clip.rate));
    while (cursor < events.size() && timestamp_of(events[cursor]) < clip.source_start_ms) ++cursor;
    std::vector<Click> clicks;
    for (; cursor < events.size() && timestamp_of(events[cursor]) < clip.source_end_ms; ++cursor) {
      const auto* click = std::get_if<ClickEvent>(&events[cursor]);
      if (!click || click->button == InteractionMouseButton::other) continue;
      const NormalizedPoint p{(click->x - crop.x) / crop.width, (click->y - crop.y) / crop.height};
      // Written as a positive test so that NaN, which a crop of zero size can produce, is refused
      // as well.
      if (!(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1)) continue;
      // Events before the clip were skipped above, so the unsigned subtraction cannot wrap. For a
      // clip from source 2000 at rate 2 and offset 5000, a click at 3000 lands at 5500.
      const double since_start = static_cast<double>(click->timestamp_ms - clip.source_start_ms);
      clicks.push_back({add(offset, rounded_ms(since_start / clip.rate)), p});
    }
    planner.plan_clip(clicks, offset, clip_end);
    offset = clip_end;
  }

  types::VideoEditProject result = project.clone();
  // Returns before `kept` replaces the overlays, so earlier automatic zooms survive a run that
  // finds none.
  if (planner.created().empty()) return result;
  if (project.revision == kMaxMs) return std::unexpected(AutoFocusError::invalid_input);
  result.revision = project.revision + 1;
  result.overlays = std::move(kept);
  for (auto& zoom : planner.created()) result.overlays.push_back(VideoEditEffect{std::move(zoom)});
  return result;
}

}  // namespace velmora::editor::auto_focus

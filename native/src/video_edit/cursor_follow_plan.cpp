/*
 * Plans, ahead of rendering, how zooms that follow the cursor move their view, then answers
 * lookups by output time. The constructor gathers cursor points, freezes and clip ranges, and
 * simulates each following zoom separately within every clip it overlaps, storing sampled
 * transforms by zoom id. A lookup interpolates between those samples, and falls back to a zoom
 * about a fixed centre where no path covers the time. Times are milliseconds and ranges are
 * half-open, so a time on a cut belongs to the later clip.
 */
#include "video_edit/cursor_follow_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "video_edit/video_effect_plan.h"
#include "video_edit_models/edit_numbers.h"

namespace velmora::native::video_edit {
namespace {

constexpr std::int64_t kSampleStepMs = 16;
constexpr std::int64_t kCursorFreshMs = 750;
// Time constant of the exponential approach: one 16 ms step covers 1 - exp(-16/180), about 8.5 %,
// of the remaining distance.
constexpr double kEaseMs = 180;
// While the pointer is within the middle half of the view on an axis, the centre does not move on
// that axis.
constexpr double kCalmLow = 0.25;
constexpr double kCalmHigh = 0.75;

struct CursorPoint {
  std::int64_t time = 0;
  double x = 0;
  double y = 0;
};

struct Vec {
  double x = 0;
  double y = 0;
};

// Which freeze shows at a time: a step function over the freeze boundaries.
class FreezeTimeline {
 public:
  // Keeps pointers into `freezes`, so that vector must outlive this object and must not
  // reallocate.
  explicit FreezeTimeline(const std::vector<models::FreezeVideoEffectDTO>& freezes) {
    for (const auto& f : freezes) {
      bounds_.push_back(f.start_ms);
      bounds_.push_back(f.end_ms);
    }
    std::sort(bounds_.begin(), bounds_.end());
    bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    for (std::int64_t b : bounds_) {
      const models::FreezeVideoEffectDTO* owner = nullptr;
      // The last listed freeze wins where several overlap. With A over 100 to 300 and B over 200
      // to 400, the boundaries 100, 200, 300 and 400 get A, B, B and none.
      for (const auto& f : freezes)
        if (f.start_ms <= b && b < f.end_ms) owner = &f;
      owners_.push_back(owner);
    }
  }

  const models::FreezeVideoEffectDTO* at(std::int64_t t) const {
    auto it = std::upper_bound(bounds_.begin(), bounds_.end(), t);
    if (it == bounds_.begin()) return nullptr;
    return owners_[std::size_t(it - bounds_.begin() - 1)];
  }

  const std::vector<std::int64_t>& bounds() const { return bounds_; }

 private:
  std::vector<std::int64_t> bounds_;
  std::vector<const models::FreezeVideoEffectDTO*> owners_;
};

double smooth(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v * v * (3 - 2 * v);
}

struct ZoomGeometry {
  double scale;
  double low;   // 0.5 / scale: the centre keeps the view inside the content
  double high;
  double ramp;
  std::int64_t start;
  std::int64_t end;

  // Unlike std::clamp, this stays defined when low exceeds high, as it does for a scale below 1;
  // low then wins.
  double clamp(double v) const { return std::max(low, std::min(v, high)); }

  // Eases in and out, taking the smaller of the two ramps. For scale 2 over 0 to 1000 with a 250
  // ms ramp, time 125 is halfway in and gives 1.5.
  double ramped_scale(std::int64_t t) const {
    if (t < start || t >= end) return 1;
    const double in = static_cast<double>(t - start) / ramp;
    const double out = static_cast<double>(end - t) / ramp;
    return 1 + (scale - 1) * std::min(smooth(in), smooth(out));
  }
};

// Offsets that bring `c` to the middle of the view, with a point u landing at s * u + offset. The
// centre is first held far enough from the edges: at s = 2, a centre of 0.9 becomes 0.75 and the
// offset -1, so content from 0.5 to 1 fills the view.
VideoZoomTransform view_of(Vec c, double s) {
  const double d = 0.5 / s;
  return {s, 0.5 - s * std::max(d, std::min(c.x, 1 - d)), 0.5 - s * std::max(d, std::min(c.y, 1 - d))};
}

std::optional<Vec> in_crop(const CursorPoint& p, const models::NormalizedVideoCropDTO& crop) {
  const Vec u{(p.x - crop.x) / crop.width, (p.y - crop.y) / crop.height};
  // Phrased as a negation so that NaN, which 0/0 from an empty crop would give, is refused as
  // well.
  if (!(u.x >= 0 && u.x <= 1 && u.y >= 0 && u.y <= 1)) return std::nullopt;
  return u;
}

// The position of the last cursor point at or before t, or -1.
std::ptrdiff_t last_at_or_before(const std::vector<CursorPoint>& track, std::int64_t t) {
  auto it = std::upper_bound(track.begin(), track.end(), t,
                             [](std::int64_t v, const CursorPoint& p) { return v < p.time; });
  return (it - track.begin()) - 1;
}

std::vector<std::int64_t> sample_times(std::int64_t s, std::int64_t e, const std::vector<std::int64_t>& freeze_bounds) {
  std::vector<std::int64_t> times;
  times.reserve(std::size_t((e - s) / kSampleStepMs + 2));
  for (std::int64_t t = s; t < e; t += kSampleStepMs) times.push_back(t);
  // The end is sampled too, so every time inside the span has a sample on both sides. A span from
  // 0 to 40 gives 0, 16, 32, 40.
  times.push_back(e);
  bool extra = false;
  // Freeze edges become samples of their own, so a hold begins and ends at its exact time rather
  // than at the next 16 ms step.
  for (std::int64_t b : freeze_bounds)
    if (b > s && b < e) times.push_back(b), extra = true;
  if (extra) {
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
  }
  return times;
}

CursorFollowPlan::Span plan_span(const ZoomGeometry& z, Vec c0, std::int64_t clip_start, std::int64_t s, std::int64_t e,
                                 const std::vector<CursorPoint>& track, const FreezeTimeline& freezes,
                                 const models::NormalizedVideoCropDTO& crop) {
  CursorFollowPlan::Span span{s, e, {}};
  const auto times = sample_times(s, e, freezes.bounds());
  span.samples.reserve(times.size());

  std::ptrdiff_t cursor = last_at_or_before(track, s);
  Vec c = c0;
  // When a clip begins inside the zoom, the view starts on the pointer instead of easing over from
  // c0. Here s equals clip_start, so the point must be stamped exactly at the cut.
  if (clip_start > z.start && cursor >= 0 && track[std::size_t(cursor)].time >= clip_start) {
    if (auto u = in_crop(track[std::size_t(cursor)], crop)) c = {z.clamp(u->x), z.clamp(u->y)};
  }

  std::int64_t prev = s;
  const models::FreezeVideoEffectDTO* held = nullptr;
  VideoZoomTransform held_transform;
  for (std::int64_t t : times) {
    while (cursor + 1 < std::ptrdiff_t(track.size()) && track[std::size_t(cursor + 1)].time <= t) ++cursor;
    VideoZoomTransform transform;
    if (const auto* freeze = freezes.at(t)) {
      // On entering a freeze the previous sample's transform is captured and repeated, which stops
      // the scale ramp as well as the panning. A span that opens frozen has no earlier sample and
      // computes the view once.
      if (held == nullptr || held->id != freeze->id) {
        held_transform = span.samples.empty() ? view_of(c, z.ramped_scale(t)) : span.samples.back().transform;
      }
      held = freeze;
      transform = held_transform;
    } else {
      held = nullptr;
      if (cursor >= 0) {
        const CursorPoint& p = track[std::size_t(cursor)];
        const auto u = in_crop(p, crop);
        // A point from before this clip, older than 750 ms or outside the crop leaves the centre
        // where it was.
        if (p.time >= clip_start && t - p.time <= kCursorFreshMs && u) {
          // `prev` also advances through freezes, so held time adds nothing to the easing. The
          // first sample has a step of zero and does not move.
          const double a = 1 - std::exp(-static_cast<double>(t - prev) / kEaseMs);
          auto follow = [&](double centre, double pointer) {
            // q is the pointer's place in the view at full zoom, not at the ramped scale. With
            // scale 2, centre 0.5 and pointer 0.7, q is 0.9, which is 0.15 past the calm zone, so
            // the target is 0.575.
            const double q = z.scale * (pointer - centre) + 0.5;
            const double target = centre + (q - std::clamp(q, kCalmLow, kCalmHigh)) / z.scale;
            return centre + a * (z.clamp(target) - centre);
          };
          c = {follow(c.x, u->x), follow(c.y, u->y)};
        }
      }
      transform = view_of(c, z.ramped_scale(t));
    }
    span.samples.push_back({t, transform});
    prev = t;
  }
  return span;
}

}  // namespace

CursorFollowPlan::CursorFollowPlan(std::span<const models::VideoEditClipDTO> clips,
                                   std::span<const models::VideoEditEffectDTO> effects,
                                   const models::NormalizedVideoCropDTO& crop,
                                   std::span<const recording::InteractionEventDTO> events) {
  std::vector<const models::ZoomVideoEffectDTO*> follow;
  for (const auto& effect : effects)
    if (const auto* zoom = effect.as<models::ZoomVideoEffectDTO>(); zoom && zoom->follow_cursor == true)
      follow.push_back(zoom);
  // Without a following zoom the freezes stay unrecorded too, so camera_time returns its argument
  // unchanged.
  if (follow.empty()) return;

  // Points keep the order of the events; the binary search over them needs ascending times.
  std::vector<CursorPoint> track;
  for (const auto& event : events) {
    if (const auto* cursor = std::get_if<recording::InteractionCursorEvent>(&event.event))
      track.push_back({cursor->timestamp_ms, cursor->x, recording::top_down_y(cursor->y, cursor->coordinate_space)});
  }

  for (const auto& effect : effects)
    if (const auto* freeze = effect.as<models::FreezeVideoEffectDTO>()) freezes_.push_back(*freeze);
  // Built only once freezes_ is complete, because it points into that vector.
  const FreezeTimeline timeline(freezes_);

  std::int64_t position = 0;
  for (const auto& clip : clips) {
    // Clips lie end to end in output time. A length that cannot be computed counts as 0, giving an
    // empty range that matches no time.
    const std::int64_t length = models::output_length(clip.source_end_ms - clip.source_start_ms, clip.rate).value_or(0);
    clip_bounds_.push_back({position, position + length});
    position += length;
  }

  for (const auto* zoom : follow) {
    const double low = 0.5 / zoom->scale;
    // The ramp is at most half the zoom's length, so easing in and easing out never overlap.
    const ZoomGeometry z{zoom->scale, low, 1 - low,
                         std::min(static_cast<double>(zoom->end_ms - zoom->start_ms) * 0.5, 250.0), zoom->start_ms,
                         zoom->end_ms};
    const Vec c0{z.clamp(zoom->center.x), z.clamp(zoom->center.y)};
    std::vector<Span> spans;
    for (const auto& clip : clip_bounds_) {
      const std::int64_t s = std::max(zoom->start_ms, clip.start), e = std::min(clip.end, zoom->end_ms);
      if (s >= e) continue;
      spans.push_back(plan_span(z, c0, clip.start, s, e, track, timeline, crop));
    }
    paths_.insert_or_assign(zoom->id, std::move(spans));
  }
}

std::int64_t CursorFollowPlan::camera_time(std::int64_t t) const {
  const models::FreezeVideoEffectDTO* freeze = nullptr;
  // Searched backwards so that the last listed overlapping freeze wins, as in FreezeTimeline.
  for (auto it = freezes_.rbegin(); it != freezes_.rend(); ++it) {
    if (it->start_ms <= t && t < it->end_ms) {
      freeze = &*it;
      break;
    }
  }
  if (freeze == nullptr) return t;
  for (const auto& clip : clip_bounds_)
    if (clip.start <= t && t < clip.end) return std::max(freeze->start_ms, clip.start);
  return t;
}

VideoZoomTransform CursorFollowPlan::transform(const models::ZoomVideoEffectDTO* zoom, std::int64_t t) const {
  if (zoom == nullptr) return {};
  if (auto path = paths_.find(zoom->id); path != paths_.end()) {
    for (const auto& span : path->second) {
      if (!(span.start <= t && t < span.end)) continue;
      const auto& samples = span.samples;
      // k is the first sample after t, so t lies between samples k - 1 and k.
      const auto k = std::upper_bound(samples.begin(), samples.end(), t,
                                      [](std::int64_t v, const Sample& s) { return v < s.time; }) -
                     samples.begin();
      const Sample& prev = samples[std::size_t(std::max<std::ptrdiff_t>(k - 1, 0))];
      const Sample& next = samples[std::size_t(std::min<std::ptrdiff_t>(k, std::ptrdiff_t(samples.size()) - 1))];
      if (prev.time == next.time) return prev.transform;
      const double f = static_cast<double>(t - prev.time) / static_cast<double>(next.time - prev.time);
      const auto lerp = [f](double a, double b) { return a + (b - a) * f; };
      return {lerp(prev.transform.scale, next.transform.scale), lerp(prev.transform.x, next.transform.x),
              lerp(prev.transform.y, next.transform.y)};
    }
  }
  const double s = zoom_scale(*zoom, t);
  // Keeps the zoom's centre point in place on screen, since s * c + c * (1 - s) = c, whereas
  // followed paths bring their centre to the middle.
  return {s, zoom->center.x * (1 - s), zoom->center.y * (1 - s)};
}

}  // namespace velmora::native::video_edit

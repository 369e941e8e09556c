#pragma once
// The pan of every follow-cursor zoom, planned once per export before any frame
// renders: per zoom and clip a span of transforms sampled every 16 ms. The view
// centre moves only when the pointer leaves the middle half of the view, eases
// towards it (e^(−Δ/180 ms)), holds while a freeze shows a still frame, and
// never shows anything outside the content. Immutable once built, so the
// render threads read it without locks.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "recording/interaction_event.h"
#include "video_edit/video_zoom_transform.h"
#include "video_edit_models/edit_effect.h"
#include "video_edit_models/edit_geometry.h"
#include "video_edit_models/edit_source.h"

namespace velmora::native::video_edit {

namespace models = video_edit_models;

class CursorFollowPlan {
 public:
  struct Sample {
    std::int64_t time = 0;
    VideoZoomTransform transform;
    bool operator==(const Sample&) const = default;
  };
  // Covers start ≤ t < end; samples ascend from start to end inclusive.
  struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<Sample> samples;
  };
  struct ClipBound {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const ClipBound&) const = default;
  };

  // The empty plan: no zoom follows the cursor.
  CursorFollowPlan() = default;
  // `events` are in ascending output time.
  CursorFollowPlan(std::span<const models::VideoEditClipDTO> clips, std::span<const models::VideoEditEffectDTO> effects,
                   const models::NormalizedVideoCropDTO& crop,
                   std::span<const recording::InteractionEventDTO> events);

  // The time at which the zoom view is evaluated: during a freeze, the freeze's
  // start (or the start of the clip holding t, when later).
  std::int64_t camera_time(std::int64_t t) const;

  // The planned transform of a follow zoom, else the zoom about its centre;
  // the identity without a zoom.
  VideoZoomTransform transform(const models::ZoomVideoEffectDTO* zoom, std::int64_t t) const;

  const std::vector<ClipBound>& clip_bounds() const { return clip_bounds_; }
  const std::vector<models::FreezeVideoEffectDTO>& freezes() const { return freezes_; }
  const std::map<std::string, std::vector<Span>, std::less<>>& paths() const { return paths_; }

 private:
  std::vector<ClipBound> clip_bounds_;
  std::vector<models::FreezeVideoEffectDTO> freezes_;
  std::map<std::string, std::vector<Span>, std::less<>> paths_;
};

}  // namespace velmora::native::video_edit

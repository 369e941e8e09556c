#pragma once
// The annotation layers of one export, shared by the frames rendering at once.
// Each effect id is drawn once (the key ignores the size: one export draws an
// effect for one surface only). Bounds: 8 layers and 64 MiB counted at 4 bytes
// a pixel of the requested size; a layer that would break them empties the
// whole cache first (no LRU: annotation sets change at effect boundaries, where
// a clean start is as good), and a layer counted above 64 MiB is never kept.
//
// Threads: every member is guarded by mutex_. A layer is drawn outside the lock
// under an in-flight mark for its id, so frames that ask for the same id wait
// for that one drawing while frames needing other layers go on.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "video_edit/video_effect_rasterizer.h"

namespace velmora::native::video_edit {

class VideoAnnotationCache {
 public:
  static constexpr std::size_t kMaxLayers = 8;
  static constexpr std::int64_t kMaxBytes = 67'108'864;

  using Rasterize = std::function<std::expected<AnnotationLayer, protocol::VideoEditExportError>(
      const models::VideoEditEffectDTO&, RenderSize)>;

  explicit VideoAnnotationCache(Rasterize rasterize = rasterize_effect) : rasterize_(std::move(rasterize)) {}

  // The cached layer of the effect's id, or a new one drawn at `size`. Null
  // when the effect has no layer or it could not be drawn.
  std::expected<AnnotationLayer, protocol::VideoEditExportError> image(const models::VideoEditEffectDTO& effect,
                                                             RenderSize size);

  std::size_t layer_count() const;
  std::int64_t byte_count() const;

 private:
  const Rasterize rasterize_;
  mutable std::mutex mutex_;
  std::condition_variable drawn_;
  std::map<std::string, AnnotationLayer, std::less<>> images_;  // guarded by mutex_
  std::set<std::string, std::less<>> in_flight_;                // guarded by mutex_
  std::int64_t byte_count_ = 0;                                  // guarded by mutex_
};

}  // namespace velmora::native::video_edit

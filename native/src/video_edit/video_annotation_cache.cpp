/*
 * Hands out drawn layers by effect id and lets one caller draw while others asking for the same id
 * wait. The id is marked in flight under the lock, drawn without it, then unmarked and stored
 * under it again.
 */
#include "video_edit/video_annotation_cache.h"

#include <cmath>

#include "video_edit_models/edit_numbers.h"

namespace velmora::native::video_edit {

std::expected<AnnotationLayer, protocol::VideoEditExportError> VideoAnnotationCache::image(
    const models::VideoEditEffectDTO& effect, RenderSize size) {
  const std::string& id = effect.id();
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (auto it = images_.find(id); it != images_.end()) return it->second;
      if (!in_flight_.contains(id)) break;
      drawn_.wait(lock);
    }
    in_flight_.insert(id);
  }

  auto drawn = rasterize_(effect, size);

  std::lock_guard lock(mutex_);
  in_flight_.erase(id);
  // Waiters need the mutex to go on, so they look only after the layer is stored. If it was not
  // kept, one of them draws it anew.
  drawn_.notify_all();
  if (!drawn || *drawn == nullptr) return drawn;
  const auto counted = models::whole_int64(std::trunc(size.width * size.height * 4));
  if (!counted || *counted > kMaxBytes) return drawn;
  const std::int64_t cost = std::max<std::int64_t>(0, *counted);
  // At 1920 × 1080 a layer counts 8,294,400 bytes, so eight fit; at 3840 × 2160 a third empties
  // the cache.
  if (images_.size() >= kMaxLayers || byte_count_ + cost > kMaxBytes) {
    images_.clear();
    byte_count_ = 0;
  }
  images_.emplace(id, *drawn);
  byte_count_ += cost;
  return drawn;
}

std::size_t VideoAnnotationCache::layer_count() const {
  std::lock_guard lock(mutex_);
  return images_.size();
}

std::int64_t VideoAnnotationCache::byte_count() const {
  std::lock_guard lock(mutex_);
  return byte_count_;
}

}  // namespace velmora::native::video_edit

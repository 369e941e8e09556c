/*
 * Keeps frames in a two-level map under one mutex, checking that the capture session id is a UUID
 * before locking. Frames go in by move and come out as copies, so callers never hold a reference
 * into the map. Slow or unrelated work, such as destroying a replaced frame or removing session
 * files, happens after the lock is released.
 */
#include "capture/frozen_capture/store.h"

#include "capture/session/session_store.h"
#include "core/uuid.h"

namespace velmora::capture::frozen_capture {

using core::json::Json;

Json FrozenDisplayCapture::to_json() const {
  return Json{{"sessionId", session_id},     {"sourcePath", source_path}, {"widthPixels", width_pixels},
              {"heightPixels", height_pixels}, {"scaleFactor", scale_factor}, {"colorSpace", color_space},
              {"display", display.to_json()}};
}

std::expected<void, FrozenCaptureError> FrozenCaptureStore::insert(std::string_view capture_session_id,
                                                                   FrozenDisplayCapture frame) {
  if (!core::Uuid::parse(capture_session_id)) return std::unexpected(FrozenCaptureError::InvalidSession);
  // Copied out first because the frame that holds it is moved from below.
  std::string display_id = frame.display.id;
  // Declared before the lock so that it is destroyed after the unlock; a replaced frame may hold
  // the last reference to its edge snapshot.
  FrozenDisplayCapture replaced;
  std::lock_guard lock(mutex_);
  auto& group = groups_[std::string(capture_session_id)];
  auto [it, inserted] = group.try_emplace(std::move(display_id));
  replaced = std::exchange(it->second, std::move(frame));
  return {};
}

std::expected<FrozenDisplayCapture, FrozenCaptureError> FrozenCaptureStore::get(std::string_view capture_session_id,
                                                                                std::string_view display_id) const {
  if (!core::Uuid::parse(capture_session_id)) return std::unexpected(FrozenCaptureError::InvalidSession);
  std::lock_guard lock(mutex_);
  auto group = groups_.find(capture_session_id);
  if (group == groups_.end()) return std::unexpected(FrozenCaptureError::Unusable);
  auto frame = group->second.find(display_id);
  if (frame == group->second.end()) return std::unexpected(FrozenCaptureError::Unusable);
  // The copy is made while the lock is still held, so a concurrent insert or clean-up cannot
  // change the frame midway.
  return frame->second;
}

void FrozenCaptureStore::cleanup_group(std::string_view capture_session_id, capture::session::SessionStore& sessions) {
  if (!core::Uuid::parse(capture_session_id)) return;
  Group taken;
  {
    std::lock_guard lock(mutex_);
    auto it = groups_.find(capture_session_id);
    if (it == groups_.end()) return;
    // With the group out of the map, later lookups miss it and a second clean-up for the same id
    // finds nothing to do.
    taken = std::move(it->second);
    groups_.erase(it);
  }
  // Uses each frame's own screenshot session, not the capture session id; results are ignored, so
  // one reported failure does not keep the rest from being cleaned up.
  for (const auto& [display, frame] : taken) (void)sessions.cleanup(frame.session_id);
}

}  // namespace velmora::capture::frozen_capture

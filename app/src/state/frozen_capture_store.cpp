/*
 * Keeps captured display frames in a two-level map, from capture session id to display id to
 * frame. Each access by id first checks that the session id is a UUID, then works on the map
 * inside with_lock. Reads hand out copies, and a cleanup takes the whole group out before it
 * touches the session store.
 */
#include "state/frozen_capture_store.h"

#include <optional>
#include <stdexcept>

#include "core/uuid.h"
#include "session/session_store.h"

namespace velmora::state {

using core::json::Json;

Json FrozenDisplayCapture::to_json() const {
  Json out = Json::object();
  out["sessionId"] = session_id;
  out["sourcePath"] = source_path;
  out["widthPixels"] = width_pixels;
  out["heightPixels"] = height_pixels;
  out["scaleFactor"] = scale_factor;
  out["colorSpace"] = color_space;
  out["display"] = display.to_json();
  return out;
}

std::expected<void, FrozenCaptureError> FrozenCaptureStore::insert(std::string_view capture_session_id,
                                                                   FrozenDisplayCapture frame) {
  if (!core::Uuid::parse_any(capture_session_id)) return std::unexpected(FrozenCaptureError::invalid_session);
  bool stored = groups_.with_lock([&](auto& groups) {
    // The id is copied, not moved out of the frame, so the stored frame still carries its display
    // id.
    std::string display_id = frame.display.id;
    groups[std::string(capture_session_id)].insert_or_assign(std::move(display_id), std::move(frame));
  });
  if (!stored) return std::unexpected(FrozenCaptureError::unavailable);
  return {};
}

std::expected<FrozenDisplayCapture, FrozenCaptureError> FrozenCaptureStore::get(std::string_view capture_session_id,
                                                                                std::string_view display_id) {
  if (!core::Uuid::parse_any(capture_session_id)) return std::unexpected(FrozenCaptureError::invalid_session);
  auto found = groups_.with_lock([&](auto& groups) -> std::optional<FrozenDisplayCapture> {
    // The map's default ordering compares std::string keys only, hence the string built from the
    // view.
    auto group = groups.find(std::string(capture_session_id));
    if (group == groups.end()) return std::nullopt;
    auto frame = group->second.find(std::string(display_id));
    if (frame == group->second.end()) return std::nullopt;
    return frame->second;
  });
  // The outer layer is empty when the lock is broken, the inner one when the lookup found no
  // frame.
  if (!found) return std::unexpected(FrozenCaptureError::unavailable);
  if (!*found) return std::unexpected(FrozenCaptureError::unusable);
  return std::move(**found);
}

void FrozenCaptureStore::cleanup_group(std::string_view capture_session_id, session::SessionStore& sessions) {
  if (!core::Uuid::parse_any(capture_session_id)) return;
  auto group = groups_.with_lock([&](auto& groups) {
    Group taken;
    auto it = groups.find(std::string(capture_session_id));
    if (it != groups.end()) {
      // Moving the group out under the lock lets the slow removal below run without it. A second
      // call for the same id finds nothing to remove.
      taken = std::move(it->second);
      groups.erase(it);
    }
    return taken;
  });
  if (!group) return;
  // Each result is dropped, so a reported failure for one frame does not keep the others from
  // being cleaned up.
  for (const auto& [display, frame] : *group) (void)sessions.cleanup(frame.session_id);
}

void FrozenCaptureStore::break_for_testing() {
  try {
    // The exception leaves the callback while the lock is held, which is what breaks the mutex; it
    // is caught here so the caller sees none.
    groups_.with_lock([](auto&) { throw std::runtime_error("test fault"); });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmora::state

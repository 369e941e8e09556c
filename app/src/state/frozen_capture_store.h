#pragma once
// The frozen display frames of each capture session, as the frozen-capture
// commands read and release them. The capture preparation fills this store; the
// capture session module grows it (its content-edge snapshot, the crop reads).
//
// Thread ownership: any thread; one lock, held only for the map access. Session
// folders are removed after it is released.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "core/json.h"
#include "platform/types.h"
#include "settings/poisonable_mutex.h"

namespace velmora::session {
class SessionStore;
}

namespace velmora::state {

struct FrozenDisplayCapture {
  std::string session_id;   // the screenshot session that owns the frame file
  std::string source_path;  // that session's source.png
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  double scale_factor = 0;
  std::string color_space = "srgb";
  platform::types::DisplayInfo display;

  core::json::Json to_json() const;
  bool operator==(const FrozenDisplayCapture&) const = default;
};

enum class FrozenCaptureError {
  invalid_session,  // the capture session id is not a UUID
  unavailable,      // the store's lock is broken
  unusable,         // no frame for that session and display
};

class FrozenCaptureStore {
 public:
  // Stores the frame under its display's id, replacing an earlier one.
  std::expected<void, FrozenCaptureError> insert(std::string_view capture_session_id, FrozenDisplayCapture frame);
  std::expected<FrozenDisplayCapture, FrozenCaptureError> get(std::string_view capture_session_id,
                                                              std::string_view display_id);
  // Drops every frame of the capture session and removes their screenshot
  // sessions (and so the frame files). Does nothing for a non-UUID id or a
  // broken store. Blocking.
  void cleanup_group(std::string_view capture_session_id, session::SessionStore& sessions);

  // Test fault hook: the store behaves as if a holder had failed while holding.
  void break_for_testing();

 private:
  using Group = std::map<std::string, FrozenDisplayCapture>;
  settings::PoisonableMutex<std::map<std::string, Group>> groups_{{}};
};

}  // namespace velmora::state

#pragma once
// The frozen display frames of each capture session: one map from capture
// session id to a group, each group a map from display id to its frame. The
// capture preparation fills it, the overlay commands and the frozen crop read it,
// and the end of a capture session removes its group with the frame files.
//
// Thread ownership: any thread. One std::mutex, held only for the map access;
// session folders are removed after it is released.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "capture/content_edges.h"
#include "core/json.h"
#include "platform/types.h"

namespace velmora::capture::session {
class SessionStore;
}

namespace velmora::capture::frozen_capture {

struct FrozenDisplayCapture {
  std::string session_id;   // the screenshot session that owns the frame file
  std::string source_path;  // that session's source.png
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  double scale_factor = 0;
  std::string color_space = "srgb";
  platform::types::DisplayInfo display;
  // One snapshot shared by every frame of a capture; not part of the JSON form.
  std::shared_ptr<const content_edges::Snapshot> content_edges;

  core::json::Json to_json() const;
  bool operator==(const FrozenDisplayCapture&) const = default;
};

// `Unavailable` is kept for the callers' conversions; a std::mutex never breaks.
enum class FrozenCaptureError { InvalidSession, Unavailable, Unusable };

class FrozenCaptureStore {
 public:
  // Stores the frame under its display's id, replacing an earlier one (its file
  // is left alone). The frame is consumed either way.
  std::expected<void, FrozenCaptureError> insert(std::string_view capture_session_id, FrozenDisplayCapture frame);
  std::expected<FrozenDisplayCapture, FrozenCaptureError> get(std::string_view capture_session_id,
                                                              std::string_view display_id) const;
  // Drops the capture session's group and removes the frames' screenshot
  // sessions, and so their files. Nothing for a non-UUID id. Blocking.
  void cleanup_group(std::string_view capture_session_id, session::SessionStore& sessions);

 private:
  using Group = std::map<std::string, FrozenDisplayCapture, std::less<>>;
  mutable std::mutex mutex_;
  std::map<std::string, Group, std::less<>> groups_;  // guarded by mutex_
};

}  // namespace velmora::capture::frozen_capture

#pragma once
// The main side of a `prepare-capture` reply: the checks a reply passes before
// any overlay shows, and the commit that moves every frozen frame into a
// screenshot session of its own and registers it as a frozen capture.
//
// The capture start calls, in order: decode_helper_result<PreparedPayload>
// (which runs validate), validate_files, the batch, commit.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_error.h"
#include "capture/content_edges.h"
#include "capture/frozen_capture/store.h"
#include "capture/session/session_store.h"
#include "platform/desktop.h"
#include "platform/types.h"

namespace velmora::capture::capture_preparation {

inline constexpr std::size_t kMaxDisplays = 16;
inline constexpr std::size_t kMaxListed = 10'000;  // windows, and interface elements
// A Wayland freeze may wait that long for the desktop's Screenshot portal to start.
inline constexpr double kMaxTimingMs = 65'000;
inline constexpr double kScaleTolerance = 0.001;
inline constexpr std::size_t kMaxDisplayIdBytes = 128;
inline constexpr std::uint64_t kMaxFrameFileBytes = 268'435'456;

// Every key is required and a repeated key is refused; unknown keys are ignored,
// and each record may be a JSON array of its values in key order.
struct PreparedDisplay {
  std::string display_id;
  platform::types::CapturedImagePayload image;

  static core::json::Result<PreparedDisplay> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const PreparedDisplay&) const = default;
};

struct PreparedPayload {
  platform::types::CaptureContextPayload context;
  std::vector<PreparedDisplay> captures;  // in the order of the context's displays
  double discovery_ms = 0;
  double capture_ms = 0;

  static core::json::Result<PreparedPayload> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const PreparedPayload&) const = default;

  // The reply decoding's payload check: "invalid prepared capture", "captured
  // image dimensions are invalid", "inconsistent prepared display", or the
  // context's own message.
  platform::types::Validation validate() const;
};

namespace blocking {

// Each frame must be the regular file <folder>/<k>.png (a symbolic link fails),
// at most kMaxFrameFileBytes long, named exactly by the reply, with a PNG header
// of the reported size. Every failure is the helper protocol failure.
std::expected<void, platform::desktop::CaptureProviderError> validate_files(const PreparedPayload& payload,
                                                                           const std::filesystem::path& folder);

}  // namespace blocking

// A validated reply and the preparation session whose folder holds its frames.
// Dropping the batch, committed or not, removes the preparation session.
class PreparedBatch {
 public:
  PreparedBatch(capture::session::SessionStore& sessions, frozen_capture::FrozenCaptureStore& frozen,
                capture::session::SessionPaths preparation, PreparedPayload payload,
                std::shared_ptr<const content_edges::Snapshot> snapshot);
  ~PreparedBatch();
  PreparedBatch(PreparedBatch&& other) noexcept;
  PreparedBatch(const PreparedBatch&) = delete;
  PreparedBatch& operator=(const PreparedBatch&) = delete;
  PreparedBatch& operator=(PreparedBatch&&) = delete;

  const PreparedPayload& payload() const { return payload_; }

  // Moves frame k (by one rename) into a new screenshot session and registers it
  // under the capture session, for every display. On any failure every frame
  // already registered for the capture session is removed again. Blocking.
  static std::expected<void, bridge::CommandError> commit(PreparedBatch batch, std::string_view capture_session_id);

 private:
  capture::session::SessionStore* sessions_;
  frozen_capture::FrozenCaptureStore* frozen_;
  std::optional<capture::session::SessionPaths> preparation_;  // none once moved from
  PreparedPayload payload_;
  std::shared_ptr<const content_edges::Snapshot> snapshot_;
};

}  // namespace velmora::capture::capture_preparation

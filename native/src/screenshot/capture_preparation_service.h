#pragma once
// Freezes every display into a folder before the capture overlay shows.

#include <functional>
#include <memory>

#include "protocol/native_failure.h"
#include "screenshot/capture_preparation_request.h"
#include "screenshot/capture_service.h"
#include "screenshot/repaint_watch.h"

namespace velmora::native::screenshot {

class CapturePreparationService {
 public:
  virtual ~CapturePreparationService() = default;
  // The PreparedPayload: context, captures, discoveryMs, captureMs.
  virtual protocol::NativeResult<core::json::Json> prepare(const CapturePreparationRequest& request) const = 0;
};

// One listing with nothing excluded, then each display captured one after
// another into "<i>.pending.png" and renamed to "<i>.png". On a failure the
// files already written stay: the main application discards the folder.
// The grabs start at once, while the screen may still be repainting, and are
// kept when nothing was drawn until it has been quiet: the wait for quiet
// overlaps the grabs and encodes instead of coming before them. When
// something was drawn, everything is done again once it is quiet. The shipped
// watch (linux/unshared_windows, X Damage on the root; none under a compositing
// manager) waits for 50 ms of quiet, 300 ms at most.
class DisplayFreezingPreparationService final : public CapturePreparationService {
 public:
  // `capture` writes the frozen frames; `parent_pid` names the application
  // whose windows are not offered for selection (they stay in the frames);
  // `watch` starts watching the screen repaint what a window the application
  // just hid uncovered (none: nothing to wait for).
  using WatchRepaints = std::function<std::unique_ptr<RepaintWatch>()>;
  DisplayFreezingPreparationService(ContentService content, CaptureService capture,
                                    std::function<std::int32_t()> parent_pid, WatchRepaints watch = {})
      : content_(std::move(content)),
        capture_(std::move(capture)),
        parent_pid_(std::move(parent_pid)),
        watch_(std::move(watch)) {}

  protocol::NativeResult<core::json::Json> prepare(const CapturePreparationRequest& request) const override;

 private:
  ContentService content_;
  CaptureService capture_;
  std::function<std::int32_t()> parent_pid_;
  WatchRepaints watch_;

  struct Frozen {
    ContentSnapshot snapshot;
    core::json::Json captures;
    double discovery_ms = 0;
    double capture_ms = 0;
  };
  protocol::NativeResult<Frozen> freeze(const std::string& folder) const;
};

inline constexpr std::size_t kMaxPreparedDisplays = 16;

}  // namespace velmora::native::screenshot

#pragma once
// Freezes every display into a folder before the capture overlay shows.

#include <functional>

#include "cli/native_failure.h"
#include "screenshot/capture_preparation_request.h"
#include "screenshot/capture_service.h"

namespace velmora::native::screenshot {

class CapturePreparationService {
 public:
  virtual ~CapturePreparationService() = default;
  // The PreparedPayload: context, captures, discoveryMs, captureMs.
  virtual cli::NativeResult<core::json::Json> prepare(const CapturePreparationRequest& request) const = 0;
};

class UnavailableCapturePreparationService final : public CapturePreparationService {
 public:
  cli::NativeResult<core::json::Json> prepare(const CapturePreparationRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

// One listing with nothing excluded, then each display captured one after
// another into "<i>.pending.png" and renamed to "<i>.png". On a failure the
// files already written stay: the main application discards the folder.
class DisplayFreezingPreparationService final : public CapturePreparationService {
 public:
  // `capture` writes the frozen frames; `parent_pid` names the application
  // whose windows are not offered for selection (they stay in the frames);
  // `settle` runs first and returns once the screen has finished repainting
  // what a window the application just hid uncovered.
  DisplayFreezingPreparationService(ContentService content, CaptureService capture,
                                    std::function<std::int32_t()> parent_pid, std::function<void()> settle = {})
      : content_(std::move(content)),
        capture_(std::move(capture)),
        parent_pid_(std::move(parent_pid)),
        settle_(std::move(settle)) {}

  cli::NativeResult<core::json::Json> prepare(const CapturePreparationRequest& request) const override;

 private:
  ContentService content_;
  CaptureService capture_;
  std::function<std::int32_t()> parent_pid_;
  std::function<void()> settle_;
};

inline constexpr std::size_t kMaxPreparedDisplays = 16;

}  // namespace velmora::native::screenshot

/*
 * Adapters whose request() calls one getter of a shared, read-only PlatformAccess and hands its
 * result back unchanged. They store no status of their own, so a later request() can answer
 * differently if the PlatformAccess does.
 */
#pragma once
// Permission "requests" that answer the status they find, since nothing can be
// asked of the user on this platform.

#include <memory>

#include "permissions/platform_access.h"
#include "recording/capture_device_permission_service.h"
#include "screenshot/speech_permission_service.h"

namespace velmora::native::permissions {

class FoundMicrophonePermission final : public recording::CaptureDevicePermissionService {
 public:
  // `access` must not be null, since request() dereferences it; the shared pointer then keeps it
  // alive as long as this object.
  explicit FoundMicrophonePermission(std::shared_ptr<const PlatformAccess> access) : access_(std::move(access)) {}
  models::PermissionStatus request() const override { return access_->microphone(); }

 private:
  std::shared_ptr<const PlatformAccess> access_;
};

// Has the same base as FoundMicrophonePermission, so code taking that base compiles with either
// one.
class FoundCameraPermission final : public recording::CaptureDevicePermissionService {
 public:
  explicit FoundCameraPermission(std::shared_ptr<const PlatformAccess> access) : access_(std::move(access)) {}
  models::PermissionStatus request() const override { return access_->camera(); }

 private:
  std::shared_ptr<const PlatformAccess> access_;
};

class FoundSpeechPermission final : public screenshot::SpeechPermissionService {
 public:
  explicit FoundSpeechPermission(std::shared_ptr<const PlatformAccess> access) : access_(std::move(access)) {}
  models::PermissionStatus request() const override { return access_->speech(); }

 private:
  std::shared_ptr<const PlatformAccess> access_;
};

}  // namespace velmora::native::permissions

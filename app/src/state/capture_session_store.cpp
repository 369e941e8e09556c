#include "state/capture_session_store.h"

#include <algorithm>

namespace velmora::state {

void CaptureSessionStore::begin(CaptureContextPayload context) {
  std::lock_guard lock(mutex_);
  live_ = std::move(context);
}

void CaptureSessionStore::end() {
  std::lock_guard lock(mutex_);
  live_.reset();
}

std::expected<CaptureContextPayload, CaptureSessionError> CaptureSessionStore::context() const {
  std::lock_guard lock(mutex_);
  if (!live_) return std::unexpected(CaptureSessionError::no_context);
  return *live_;
}

std::expected<void, CaptureSessionError> CaptureSessionStore::replace_context(CaptureContextPayload context) {
  auto incoming = context.display_ids();
  std::sort(incoming.begin(), incoming.end());
  std::lock_guard lock(mutex_);
  if (!live_) return std::unexpected(CaptureSessionError::no_context);
  auto held = live_->display_ids();
  std::sort(held.begin(), held.end());
  // Same count and every identifier held: a duplicate in the new list cannot
  // stand in for a display that went away.
  if (incoming != held) return std::unexpected(CaptureSessionError::display_set_changed);
  *live_ = std::move(context);
  return {};
}

}  // namespace velmora::state

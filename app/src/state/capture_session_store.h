#pragma once
// The one live capture session and its capture context. The capture session
// module grows this store (overlays, windows, selection); what the command bridge
// relies on is the context copy and the guarded replacement below.

#include <expected>
#include <mutex>
#include <optional>

#include "state/capture_context.h"

namespace velmora::state {

enum class CaptureSessionError {
  store_unusable,       // an earlier failure left the store's state unknown
  no_context,           // no capture session with a context is live
  display_set_changed,  // a new context names other displays than the session
};

class CaptureSessionStore {
 public:
  // Makes `context` the context of a new live session, replacing any other.
  void begin(CaptureContextPayload context);
  void end();

  // A copy of the live context; the store is not changed.
  std::expected<CaptureContextPayload, CaptureSessionError> context() const;

  // Replaces the live context only when the new one lists exactly the session's
  // displays (in any order); otherwise the new context is discarded.
  std::expected<void, CaptureSessionError> replace_context(CaptureContextPayload context);

 private:
  mutable std::mutex mutex_;
  std::optional<CaptureContextPayload> live_;  // guarded by mutex_
};

}  // namespace velmora::state

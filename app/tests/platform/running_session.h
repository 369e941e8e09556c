#pragma once
// A test's own session kind, put back to what it was when the test ends.

#include "platform/session_capabilities.h"

namespace velmora::platform::testing {

class RunningSession {
 public:
  explicit RunningSession(core::SessionKind kind) : before_(running_session()) {
    set_running_session(SessionCapabilities::of(kind));
  }
  ~RunningSession() { set_running_session(before_); }
  RunningSession(const RunningSession&) = delete;
  RunningSession& operator=(const RunningSession&) = delete;

 private:
  SessionCapabilities before_;
};

}  // namespace velmora::platform::testing

#pragma once
// The failure of the window readiness handshake: a plain string, because a
// page that fails it has not finished booting and shows nothing of its own.

#include <string>

#include "core/json.h"

namespace velmora::bridge {

enum class WindowReadyError {
  window_ready_invalid,        // the token is not the one issued to this window
  window_presentation_failed,  // the window could not be shown
};

inline core::json::Json rejection_value(WindowReadyError error) {
  return error == WindowReadyError::window_ready_invalid ? "windowReadyInvalid" : "windowPresentationFailed";
}

}  // namespace velmora::bridge

#pragma once
// The error a service returns when it words the failure itself: the reply copies
// all three members unchanged.

#include <string>

#include "protocol/native_error_code.h"

namespace velmora::native::protocol {

struct NativeServiceError {
  NativeErrorCode code;
  std::string message;
  bool recoverable;

  bool operator==(const NativeServiceError&) const = default;
};

// What a service whose work has not been built into this helper answers. It is
// not recoverable: trying again cannot help.
inline NativeServiceError not_available_error() {
  return NativeServiceError{NativeErrorCode::internalError,
                            "This feature is not available in this build of the native helper.", false};
}

}  // namespace velmora::native::protocol

#pragma once
// The one-shot command runner: one argument list in, one reply and exit status
// out. It never fails: every error becomes a failure reply.

#include <span>
#include <string>

#include "cli/native_envelope.h"

namespace velmora::native::cli {

class NativeCli {
 public:
  static NativeCli with_defaults();

  NativeExecution run(std::span<const std::string> arguments) const;
};

}  // namespace velmora::native::cli

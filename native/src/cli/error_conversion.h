#pragma once
// Turns every error that reaches the command runner into one failure reply.
// Request faults give the rejection status 2, work faults the failure status 1.

#include "protocol/native_envelope.h"
#include "protocol/native_failure.h"

namespace velmora::native::cli {

struct FailureReply {
  protocol::NativeErrorPayload error;
  std::int32_t status;

  bool operator==(const FailureReply&) const = default;
};

FailureReply failure_reply(const protocol::NativeFailure& failure);

// failure_reply, written as an envelope.
protocol::NativeExecution error_execution(const protocol::NativeFailure& failure);

}  // namespace velmora::native::cli

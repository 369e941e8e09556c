#pragma once
// The one reply of a one-shot command and the exit status that goes with it.
//
// Replies are compact JSON with the keys of every object in byte order and "/"
// left unescaped. A payload that JSON cannot carry (a NaN, an infinity) turns the
// whole reply into the fixed fallback text with the failure status, whatever
// status was meant: the caller then sees internalError rather than a torn reply.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "protocol/native_error_code.h"

namespace velmora::native::protocol {

inline constexpr std::int32_t kSuccessStatus = 0;
inline constexpr std::int32_t kFailureStatus = 1;
inline constexpr std::int32_t kRejectionStatus = 2;

// A fixed text, not the writer's output: its members are not in sorted order.
inline constexpr std::string_view kFallbackReply =
    R"({"schemaVersion":1,"ok":false,"error":{"code":"internalError","message":"The native response could not be encoded.","recoverable":true}})";

struct NativeExecution {
  std::string reply;  // empty for an accepted record request
  std::int32_t status = kSuccessStatus;

  bool operator==(const NativeExecution&) const = default;
};

struct NativeErrorPayload {
  NativeErrorCode code;
  std::string message;
  bool recoverable;

  core::json::Json to_json() const;
  bool operator==(const NativeErrorPayload&) const = default;
};

// Writes an envelope object (schemaVersion, ok, data or error); never fails.
NativeExecution encode(const core::json::Json& envelope, std::int32_t status);

// A success envelope around `data`, status 0.
NativeExecution success_execution(core::json::Json data);
// A failure envelope around `error` with the given status.
NativeExecution failure_execution(const NativeErrorPayload& error, std::int32_t status);

}  // namespace velmora::native::protocol

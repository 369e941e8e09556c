/*
 * Builds the JSON envelopes for success and failure and turns them into reply text with an exit
 * status. Both builders end in encode, the one place that writes the text.
 */
#include "protocol/native_envelope.h"

namespace velmora::native::protocol {

using core::json::Json;

Json NativeErrorPayload::to_json() const {
  Json j = Json::object();
  j["code"] = std::string(word(code));
  j["message"] = message;
  j["recoverable"] = recoverable;
  return j;
}

NativeExecution encode(const Json& envelope, std::int32_t status) {
  auto written = core::json::write_sorted(envelope);
  // The status passed in is dropped here, so a success that cannot be written still exits with
  // kFailureStatus.
  if (!written) return NativeExecution{std::string(kFallbackReply), kFailureStatus};
  return NativeExecution{std::move(*written), status};
}

NativeExecution success_execution(Json data) {
  Json envelope = Json::object();
  envelope["schemaVersion"] = 1;
  envelope["ok"] = true;
  envelope["data"] = std::move(data);
  return encode(envelope, kSuccessStatus);
}

NativeExecution failure_execution(const NativeErrorPayload& error, std::int32_t status) {
  Json envelope = Json::object();
  envelope["schemaVersion"] = 1;
  envelope["ok"] = false;
  envelope["error"] = error.to_json();
  return encode(envelope, status);
}

}  // namespace velmora::native::protocol

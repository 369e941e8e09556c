/*
 * Prepares what the recorder is started with: write_recording_request turns the session, the
 * capture target and the settings into JSON text, and recorder_arguments encodes that text so that
 * it travels as a single command-line argument.
 */
#include "recording/linux/recording_request.h"

#include "core/base64.h"
#include "core/json.h"
#include "core/unicode_text.h"

namespace velmora::recording::linux {

using core::json::Json;

std::expected<std::string, RecordingProviderError> write_recording_request(
    std::string_view session_id, const platform::types::CaptureRequest& target, std::string_view output_directory,
    const types::RecordingSettings& settings) {
  // A Linux path may hold arbitrary bytes, but JSON text must be Unicode, so such a folder is
  // refused before anything is built.
  if (!core::unicode_text::is_valid_utf8(output_directory)) return std::unexpected(RecordingProviderError::invalid_request);
  Json target_json = target.to_json();
  Json request = Json::object();
  request["sessionId"] = std::string(session_id);
  request["kind"] = target_json["kind"];
  request["displayId"] = target_json["displayId"];
  // Without a window the member is left out altogether rather than written as null.
  if (target.window_id) request["windowId"] = *target.window_id;
  request["rectPoints"] = target_json["rectPoints"];
  request["outputDirectory"] = std::string(output_directory);
  request["settings"] = types::to_json(settings);
  std::string out;
  out.reserve(128);
  auto written = core::json::write(request);
  if (!written) return std::unexpected(RecordingProviderError::invalid_request);
  out.append(*written);
  return out;
}

std::vector<std::string> recorder_arguments(std::string_view request_json) {
  return {"record", "--request-json", core::base64::encode(request_json)};
}

}  // namespace velmora::recording::linux

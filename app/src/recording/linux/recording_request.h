#pragma once
// What velmora-native record is told: the recording request and the command
// line that carries it.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "recording/provider_error.h"
#include "recording/types/settings.h"

namespace velmora::recording::linux {

// The request as compact JSON, members in the order the helper documents:
// sessionId, kind, displayId, windowId (only for a window), rectPoints,
// outputDirectory, settings. A folder that is not UTF-8 is InvalidRequest.
std::expected<std::string, RecordingProviderError> write_recording_request(
    std::string_view session_id, const platform::types::CaptureRequest& target, std::string_view output_directory,
    const types::RecordingSettings& settings);

// `record`, `--request-json` and the request in padded standard Base64.
std::vector<std::string> recorder_arguments(std::string_view request_json);

}  // namespace velmora::recording::linux

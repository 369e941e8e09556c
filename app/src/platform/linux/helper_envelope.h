#pragma once
// The reply envelope of a one-shot velmora-native call as the recording side
// reads it: {"schemaVersion":1,"ok":true,"data":...}. Members not listed (the
// helper's `error`) are ignored, a repeated member is refused, and nothing but
// white space may follow the object. Only replies of processes that exited 0
// are read, so the helper's own error is never passed on.

#include <expected>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "recording/provider_error.h"

namespace velmora::platform::linux {

// The envelope's `data`: none when absent or null. Any other fault of the
// envelope (not version 1, `ok` not true) is Protocol.
std::expected<std::optional<core::json::Json>, recording::RecordingProviderError> envelope_data(std::string_view bytes);

// The same, with `data` required and read by `reader(value, path)`; a missing
// payload or one the reader refuses is Protocol.
template <class Reader>
auto envelope_payload(std::string_view bytes, Reader&& reader)
    -> std::expected<typename decltype(reader(std::declval<const core::json::Json&>(), ""))::value_type,
                     recording::RecordingProviderError> {
  auto data = envelope_data(bytes);
  if (!data) return std::unexpected(data.error());
  if (!*data) return std::unexpected(recording::RecordingProviderError::protocol);
  auto payload = reader(**data, "data");
  if (!payload) return std::unexpected(recording::RecordingProviderError::protocol);
  return std::move(*payload);
}

}  // namespace velmora::platform::linux

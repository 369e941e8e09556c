#pragma once
// Decoding of request texts: standard Base64, then the command's JSON record.
// Both failures give the caller's own error; the underlying one is dropped.

#include <optional>
#include <string_view>

#include "core/base64.h"
#include "core/json.h"

namespace velmora::native::protocol {

template <class R>
std::optional<R> decode_request_text(std::string_view base64_text) {
  auto bytes = core::base64::decode(base64_text);
  if (!bytes) return std::nullopt;
  auto record = core::json::read_document<R>(*bytes);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// The request of a service whose module has not defined its record yet: any
// JSON object, kept whole for that service.
struct JsonObjectRequest {
  core::json::Json body;

  static core::json::Result<JsonObjectRequest> from_json(const core::json::Json& value, std::string_view path) {
    if (!value.is_object()) return core::json::fail(core::json::JsonErrorCode::not_an_object, path);
    return JsonObjectRequest{value};
  }
};

}  // namespace velmora::native::protocol

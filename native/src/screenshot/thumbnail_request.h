#pragma once
// The `thumbnail` request as the history library writes it, and its checks.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "protocol/thumbnail_request_error.h"

namespace velmora::native::screenshot {

inline constexpr std::int64_t kMinThumbnailPixels = 32;
inline constexpr std::int64_t kMaxThumbnailPixels = 1024;
inline constexpr std::int64_t kMaxThumbnailTimeMs = 604'800'000;

// Members not listed are ignored; `timeMs` null reads as absent.
struct ThumbnailRequestDTO {
  std::int64_t schema_version = 0;
  std::string source_path;
  std::string output_path;
  std::int64_t max_pixel_size = 0;
  std::optional<std::int64_t> time_ms;

  static core::json::Result<ThumbnailRequestDTO> from_json(const core::json::Json& value, std::string_view path);
};

struct ValidatedThumbnailRequest {
  std::string source_path;
  std::string output_path;
  std::uint32_t max_pixel_size = 0;
  std::optional<std::int64_t> time_ms;
  bool operator==(const ValidatedThumbnailRequest&) const = default;
};

// Absolute, no ".." component, and already in lexical normal form: no "." or
// empty component, no trailing "/". A NUL byte is refused too.
bool is_safe_absolute_path(std::string_view path);

// Checks in a fixed order; the first that fails names the error.
std::expected<ValidatedThumbnailRequest, protocol::ThumbnailRequestError> validated(const ThumbnailRequestDTO& request);

}  // namespace velmora::native::screenshot

#pragma once
// The thumbnail request that the history library sends to velmora-native's
// `thumbnail` command, and the reply it reads back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "platform/types.h"

namespace velmora::history::thumbnail {

inline constexpr std::uint32_t request_schema_version = 2;
inline constexpr std::uint32_t min_pixel_size = 32;
inline constexpr std::uint32_t max_pixel_size = 1024;
inline constexpr std::uint64_t max_time_ms = 604'800'000;  // one week

// Borrows both paths from the caller for the time of the write.
struct ThumbnailRequestDTO {
  std::uint32_t schema_version = request_schema_version;
  std::string_view source_path{};
  std::string_view output_path{};  // the JPEG the helper writes
  std::uint32_t max_pixel_size = 0;
  std::optional<std::uint64_t> time_ms{};  // the video frame to use; left out when absent
};

enum class ThumbnailError {
  invalid_request,
};

std::string_view message(ThumbnailError error);

// Compact JSON in member order; `timeMs` only when present. Fails when a path is
// not valid UTF-8.
std::expected<std::string, ThumbnailError> write_thumbnail_request_json(const ThumbnailRequestDTO& request);

// Checks the paths, size and frame position and writes the request. Every refusal
// is the same error: the caller only learns that no thumbnail will be asked for.
std::expected<std::string, ThumbnailError> encode_request(std::string_view source_path,
                                                          std::string_view output_path,
                                                          std::uint32_t max_pixel_size,
                                                          std::optional<std::uint64_t> time_ms);

// The reply of `thumbnail`.
struct NativeThumbnailPayload {
  std::string output_path{};
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::uint64_t size_bytes = 0;

  static core::json::Result<NativeThumbnailPayload> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const NativeThumbnailPayload&) const = default;
  platform::types::Validation validate() const;
};

}  // namespace velmora::history::thumbnail

namespace velmora::history::thumbnail {

enum class ThumbnailBackend { image, video };

// By the media path's extension (ASCII case ignored): png, jpg, jpeg and gif are
// images and take no frame time; mp4 is a video with or without one.
std::optional<ThumbnailBackend> thumbnail_backend(std::string_view media_path, std::optional<std::uint64_t> time_ms);

inline constexpr std::size_t kHelperOutputLimit = 65'536;

// The helper's reply for the requested file: at most 64 KiB, a valid envelope
// and payload, the same output path (component by component), sides within
// `max_pixel_size`.
std::optional<NativeThumbnailPayload> decode_helper_response(std::string_view output, std::string_view output_path,
                                                             std::uint32_t max_pixel_size);

}  // namespace velmora::history::thumbnail

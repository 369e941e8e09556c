/*
 * Reads a thumbnail request from JSON and checks it in a second step. Parsing settles only which
 * members are present and their types; validated then applies the version, time, size and path
 * rules and returns a separate type, so code that takes that type need not repeat them.
 */
#include "screenshot/thumbnail_request.h"

#include "core/try.h"
#include "screenshot/media_file_checks.h"

namespace velmora::native::screenshot {

core::json::Result<ThumbnailRequestDTO> ThumbnailRequestDTO::from_json(const core::json::Json& value,
                                                                       std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  ThumbnailRequestDTO r;
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  r.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  r.max_pixel_size = VELMORA_TRY(f.required<std::int64_t>("maxPixelSize"));
  r.time_ms = VELMORA_TRY(f.optional<std::int64_t>("timeMs"));
  return r;
}

bool is_safe_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // The root has to be accepted before the trailing slash check, which would refuse it.
  if (path == "/") return true;
  if (path.find('\0') != std::string_view::npos || path.back() == '/') return false;
  std::size_t start = 1;
  // Walks the components between slashes. In "/a//b" the first is "a" and the second starts and
  // ends at 3, so it is empty and refused. The last component ends at size(), which moves start
  // past it and stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

std::expected<ValidatedThumbnailRequest, protocol::ThumbnailRequestError> validated(const ThumbnailRequestDTO& r) {
  using enum protocol::ThumbnailRequestError;
  // Only version 2 may carry a time, from 0 to the maximum inclusive. Version 1 with a time is
  // reported as an unsupported schema, not as an invalid time.
  if (r.schema_version == 2) {
    if (r.time_ms && (*r.time_ms < 0 || *r.time_ms > kMaxThumbnailTimeMs)) return std::unexpected(invalidTime);
  } else if (r.schema_version != 1 || r.time_ms) {
    return std::unexpected(unsupportedSchema);
  }
  if (r.max_pixel_size < kMinThumbnailPixels || r.max_pixel_size > kMaxThumbnailPixels)
    return std::unexpected(invalidPixelSize);
  // Both paths are known to be in normal form when they are compared, so equal text is enough to
  // catch an output that names its own source.
  if (!is_safe_absolute_path(r.source_path) || !is_safe_absolute_path(r.output_path) ||
      r.source_path == r.output_path)
    return std::unexpected(unsafePath);
  const std::string extension = lowercase_extension(r.output_path);
  if (extension != "jpg" && extension != "jpeg") return std::unexpected(unsafePath);
  // The range check above keeps the size within 32 to 1024, so the narrowing cast loses nothing.
  return ValidatedThumbnailRequest{r.source_path, r.output_path, static_cast<std::uint32_t>(r.max_pixel_size),
                                   r.time_ms};
}

}  // namespace velmora::native::screenshot

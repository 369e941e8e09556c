/*
 * Builds thumbnail requests for a helper and checks what comes back. `thumbnail_backend` picks an
 * image or video path from the media's extension. `encode_request` checks the paths and limits,
 * then has `write_thumbnail_request_json` turn them into JSON. The helper's output goes through
 * `decode_helper_response`, which yields a NativeThumbnailPayload only if it fits the output path
 * and pixel size that were asked for, so callers must pass the same two values on both sides.
 */
#include "history/thumbnail.h"

#include <algorithm>
#include <cctype>

#include "core/try.h"
#include "history/path_rules.h"
#include "platform/editor_payloads.h"
#include "platform/helper_protocol.h"

namespace velmora::history::thumbnail {

using core::json::Json;

std::string_view message(ThumbnailError error) {
  switch (error) {
    case ThumbnailError::invalid_request: return "The thumbnail request is invalid.";
  }
  // Reached only by a value outside the enumeration. With no default label, compilers can warn
  // when a new error lacks a case.
  return "The thumbnail request is invalid.";
}

std::expected<std::string, ThumbnailError> write_thumbnail_request_json(const ThumbnailRequestDTO& request) {
  Json out = Json::object();
  out["schemaVersion"] = request.schema_version;
  out["sourcePath"] = std::string(request.source_path);
  out["outputPath"] = std::string(request.output_path);
  out["maxPixelSize"] = request.max_pixel_size;
  // Without a time the member is left out entirely, not written as null.
  if (request.time_ms) out["timeMs"] = *request.time_ms;
  auto text = core::json::write(out);
  if (!text) return std::unexpected(ThumbnailError::invalid_request);
  return std::move(*text);
}

namespace {

bool has_jpg_extension(std::string_view path) {
  auto slash = path.rfind('/');
  // Only the last component counts, so a dot in a folder name is not mistaken for an extension:
  // `/a.jpg/file` has none.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // ".jpg" alone is a hidden file's name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  // The letter case is ignored, so `x.JPG` passes, but `x.jpeg` does not because exactly three
  // letters are required.
  return ext.size() == 3 && std::equal(ext.begin(), ext.end(), "jpg",
                                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The same file by text: separators repeated or trailing and "." components do
// not make two paths different.
std::string normalized(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  // Splits at each slash and drops empty and "." parts: `/a//b/./c/` becomes `/a/b/c`. Going on
  // while `start` equals the size handles a trailing slash as one more empty part, and moving past
  // the end stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::expected<std::string, ThumbnailError> encode_request(std::string_view source_path,
                                                          std::string_view output_path,
                                                          std::uint32_t max_pixel_size,
                                                          std::optional<std::uint64_t> time_ms) {
  using platform::editor_payloads::is_absolute_without_parent_step;
  // The absolute-path checks come first, because `normalized` puts a slash before every part and
  // would make `a/b` equal to `/a/b`. Equal paths are refused so that the thumbnail cannot
  // overwrite its source. The constant is qualified since the parameter hides its name.
  bool ok = is_absolute_without_parent_step(source_path) && is_absolute_without_parent_step(output_path) &&
            normalized(source_path) != normalized(output_path) && has_jpg_extension(output_path) &&
            max_pixel_size >= min_pixel_size && max_pixel_size <= thumbnail::max_pixel_size &&
            (!time_ms || *time_ms <= max_time_ms);
  if (!ok) return std::unexpected(ThumbnailError::invalid_request);
  return write_thumbnail_request_json(ThumbnailRequestDTO{
      .schema_version = request_schema_version,
      .source_path = source_path,
      .output_path = output_path,
      .max_pixel_size = max_pixel_size,
      .time_ms = time_ms,
  });
}

// All four members are required; the first that is missing or of the wrong type ends the decoding
// with its error. Whether the values make sense is left to `validate`.
core::json::Result<NativeThumbnailPayload> NativeThumbnailPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> members{"outputPath", "widthPixels", "heightPixels", "sizeBytes"};
  auto f = VELMORA_TRY(core::json::Fields::object_or_array(value, path, members));
  NativeThumbnailPayload p;
  p.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  p.width_pixels = VELMORA_TRY(f.required<std::uint32_t>("widthPixels"));
  p.height_pixels = VELMORA_TRY(f.required<std::uint32_t>("heightPixels"));
  p.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
  return p;
}

platform::types::Validation NativeThumbnailPayload::validate() const {
  // A zero width, height or size means that no usable image was written, so it is refused even
  // though it decodes.
  if (!platform::editor_payloads::is_absolute_without_parent_step(output_path) || width_pixels == 0 || height_pixels == 0 ||
      size_bytes == 0)
    return std::unexpected("thumbnail metadata is invalid");
  return {};
}

// Goes by the extension in any letter case and does not open the file. Still images, GIF included,
// have no position in time, so asking for one gives no backend; an mp4 is accepted with or without
// a time.
std::optional<ThumbnailBackend> thumbnail_backend(std::string_view media_path, std::optional<std::uint64_t> time_ms) {
  std::string_view name = path_rules::file_name_of(media_path);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif") {
    if (time_ms) return std::nullopt;
    return ThumbnailBackend::image;
  }
  if (ext == "mp4") return ThumbnailBackend::video;
  return std::nullopt;
}

std::optional<NativeThumbnailPayload> decode_helper_response(std::string_view output, std::string_view output_path,
                                                             std::uint32_t max_pixel_size) {
  // The size limit comes before parsing, so runaway output is dropped without being decoded.
  if (output.size() > kHelperOutputLimit) return std::nullopt;
  auto decoded = platform::helper_protocol::decode_response<NativeThumbnailPayload>(output);
  if (!decoded) return std::nullopt;
  // A well-formed answer may still belong to another request, so the path must match the one asked
  // for.
  if (!path_rules::same_path(decoded->output_path, output_path)) return std::nullopt;
  // Each side is bounded on its own: with a limit of 256, 256 by 144 passes and 257 by 10 does
  // not.
  if (decoded->width_pixels > max_pixel_size || decoded->height_pixels > max_pixel_size) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace velmora::history::thumbnail

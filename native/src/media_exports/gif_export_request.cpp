/*
 * Reads a GIF export request and decides from the text of its paths alone, without touching the
 * filesystem, whether it may run. from_json checks only that the members are there and have the
 * right type; validated applies the path rules and is the step that yields a
 * ValidatedGifExportRequest. The accepted layout is a session folder named by the session id, an
 * "exports" folder in it, and both the mp4 source and the gif output directly inside that.
 */
#include "media_exports/gif_export_request.h"

#include <algorithm>
#include <cctype>

#include "core/try.h"
#include "core/uuid.h"

namespace velmora::native::media_exports {
namespace {

using core::json::Fields;
using core::json::Json;

std::string_view parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The root's slash is kept, so "/a" has the parent "/", while a name without a slash has an
  // empty one.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of the last component, lower-cased; a name that only starts
// with a dot has none.
std::string lower_extension(std::string_view path) {
  const std::string_view name = last_component(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    // Compares whole components, so "/a/../b" is caught and "/a..b" is not.
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Accepts one spelling of a path: "/a//b", "/a/./b" and "/a/" are refused. A ".." component passes
// here, which is why validated also calls has_parent_component.
bool is_standard_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  // Starts behind the leading slash; otherwise the first component would be empty and every path
  // refused.
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") return false;
    start = end + 1;
  }
  return true;
}

std::expected<ValidatedGifExportRequest, protocol::GifExportError> GifExportRequestDTO::validated() const {
  const auto refused = std::unexpected(protocol::GifExportError::invalidRequest);
  if (!core::Uuid::parse(session_id)) return refused;
  if (preset != "balanced") return refused;
  // These are views into this object's own strings. Taking them before the checks does no harm,
  // since parent_of accepts any text and gives an empty view when there is no slash.
  const std::string_view source_folder = parent_of(source_path);
  const std::string_view output_folder = parent_of(output_path);
  const std::string_view session_folder = parent_of(source_folder);
  if (!source_path.starts_with('/') || !output_path.starts_with('/')) return refused;
  if (has_parent_component(source_path) || has_parent_component(output_path)) return refused;
  if (!is_standard_absolute_path(source_path) || !is_standard_absolute_path(output_path)) return refused;
  if (lower_extension(source_path) != "mp4" || lower_extension(output_path) != "gif") return refused;
  if (last_component(source_folder) != "exports") return refused;
  // The folders are compared as text, which is enough only because the checks above leave no "..",
  // "." or doubled slash that could spell one folder in two ways.
  if (output_folder != source_folder) return refused;
  // The folder name must match the id character for character, so a difference in letter case is
  // refused even if both would parse as the same UUID.
  if (last_component(session_folder) != session_id) return refused;
  if (source_path == output_path) return refused;
  return ValidatedGifExportRequest{source_path, output_path};
}

core::json::Result<GifExportRequestDTO> GifExportRequestDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  GifExportRequestDTO r;
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  r.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  r.preset = VELMORA_TRY(f.required<std::string>("preset"));
  return r;
}

Json GifExportRequestDTO::to_json() const {
  return Json{{"sessionId", session_id}, {"sourcePath", source_path}, {"outputPath", output_path}, {"preset", preset}};
}

}  // namespace velmora::native::media_exports

/*
 * Looks up a served file's type by its extension in a fixed table, falling back to a generic
 * binary type. The media variant filters that same answer by prefix, so a new media entry in the
 * table reaches both functions.
 */
#include "shell/content_type.h"

#include <array>
#include <string>
#include <utility>

namespace velmora::shell {

std::string_view content_type_for(std::string_view path) {
  // The size must equal the number of entries: spare slots would hold empty strings, and a name
  // ending in a dot would match one.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 25> table{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
      {"ico", "image/x-icon"},
      {"mp4", "video/mp4"},
      {"m4a", "audio/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
      {"wav", "audio/wav"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
      {"jsonl", "application/x-ndjson"},
  }};
  // Cutting at the last slash first keeps a dot in a folder name, as in "/a.b/file", from passing
  // for an extension.
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, so ".png" has no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [extension, type] : table) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string_view> media_content_type_for(std::string_view path) {
  const std::string_view type = content_type_for(path);
  // Must precede the prefix test, which this type would pass.
  if (type == "image/svg+xml") return std::nullopt;
  if (type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/")) return type;
  return std::nullopt;
}

}  // namespace velmora::shell

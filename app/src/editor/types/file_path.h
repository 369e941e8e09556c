#pragma once
// A path held by a project record. Two paths are the same when their
// components are: repeated separators, "." components and a trailing separator
// do not matter, and nothing is resolved on disk.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::editor::types {

struct FilePath {
  std::filesystem::path value;

  FilePath() = default;
  FilePath(std::filesystem::path p) : value(std::move(p)) {}  // NOLINT: a path is a FilePath
  FilePath(const char* p) : value(p) {}                        // NOLINT

  bool operator==(const FilePath& other) const;
};

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// An absolute path without a ".." step, so it means the same place whatever
// the working folder and links above it.
bool is_clean_absolute(const std::filesystem::path& path);

// Whether the path's extension is `lower` (given without its dot, in lower
// case), in any case of ASCII letters.
bool has_extension(const std::filesystem::path& path, std::string_view lower);

}  // namespace velmora::editor::types

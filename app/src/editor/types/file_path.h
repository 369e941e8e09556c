#pragma once
// A path held by a project record. Two paths are the same when their
// components are: repeated separators, "." components and a trailing separator
// do not matter, and nothing is resolved on disk.

#include <filesystem>
#include <string>

namespace velmora::editor::types {

struct FilePath {
  std::filesystem::path value;

  FilePath() = default;
  FilePath(std::filesystem::path p) : value(std::move(p)) {}  // NOLINT: a path is a FilePath
  FilePath(const char* p) : value(p) {}                        // NOLINT

  bool operator==(const FilePath& other) const;
};

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace velmora::editor::types

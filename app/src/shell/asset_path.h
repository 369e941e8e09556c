#pragma once
// Which files the `asset://localhost/` scheme may serve: regular files below the
// application's cache and data folders, reached without any symbolic link and
// without a `..` or `.` component. A page (or anything that injects a URL into it)
// must not be able to read the user's other files through it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.h"

namespace velmora::shell::asset_path {

enum class AssetPathError {
  malformed,          // bad percent-encoding, not absolute, empty, `.` or `..` components
  outside_scope,      // not below a served folder
  symbolic_link,      // a component on the way is a symbolic link
  not_found,
  not_a_regular_file,
  unreadable,
  not_media,          // not an image, audio or video file
};

const char* message(AssetPathError error);

// The file path that a URL path names. Accepts the form convertFileSrc writes
// ("/" + the encoded path, slashes encoded) and a plain "/home/..." path.
std::expected<std::string, AssetPathError> file_path_of(std::string_view url_path);

// Lexical checks only: absolute, no empty, `.` or `..` component, below one of
// `roots` (canonical folders without a trailing slash).
std::expected<void, AssetPathError> check_lexically(std::string_view path, std::span<const std::string> roots);

struct OpenedAsset {
  core::UniqueFd fd;
  std::uint64_t size = 0;
  std::string path;
};

namespace blocking {

// Canonical form of a served folder (realpath); the folder must exist.
std::expected<std::string, AssetPathError> canonical_root(const std::string& folder);

// Opens the file that `url_path` names when every rule above holds and it is an
// image, audio or video file by its name (media_content_type_for): the served
// folders also hold documents and caches, and a page, script or SVG from there
// would run with the application's origin. Each component is opened with
// O_NOFOLLOW relative to its parent, so a link swapped in between the check and
// the open is refused too.
std::expected<OpenedAsset, AssetPathError> open(std::string_view url_path, std::span<const std::string> roots);

}  // namespace blocking
}  // namespace velmora::shell::asset_path

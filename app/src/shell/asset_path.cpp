/*
 * Turns the path part of an asset URL into an open descriptor for a media file, or into an
 * AssetPathError. The path is decoded once, checked as plain text against the served roots, then
 * walked from "/" one component at a time, each opened relative to the descriptor of its parent.
 * The text check comes first, so a path outside the roots never touches the disk. The roots must
 * already be canonical, since the walk refuses links in them as well.
 */
#include "shell/asset_path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/try.h"
#include "shell/content_type.h"
#include "shell/percent_encoding.h"

namespace velmora::shell::asset_path {

const char* message(AssetPathError error) {
  switch (error) {
    case AssetPathError::malformed: return "The file URL is malformed.";
    case AssetPathError::outside_scope: return "The file is outside the folders the application serves.";
    case AssetPathError::symbolic_link: return "The file path goes through a symbolic link.";
    case AssetPathError::not_found: return "The file does not exist.";
    case AssetPathError::not_a_regular_file: return "The path does not name a regular file.";
    case AssetPathError::unreadable: return "The file could not be read.";
    case AssetPathError::not_media: return "Only images, audio and video are served.";
  }
  return "The file could not be read.";
}

std::expected<std::string, AssetPathError> file_path_of(std::string_view url_path) {
  auto decoded = percent_encoding::decode(url_path);
  if (!decoded) return std::unexpected(AssetPathError::malformed);
  std::string_view path = *decoded;
  // "/" + "%2Fhome%2F..." decodes to "//home/...": the first slash is the URL's.
  if (path.starts_with("//")) path.remove_prefix(1);
  // The limit applies to the decoded path, after the URL's extra slash is gone.
  if (path.empty() || path.front() != '/' || path.size() >= PATH_MAX) {
    return std::unexpected(AssetPathError::malformed);
  }
  return std::string(path);
}

std::expected<void, AssetPathError> check_lexically(std::string_view path, std::span<const std::string> roots) {
  if (path.empty() || path.front() != '/') return std::unexpected(AssetPathError::malformed);
  std::string_view rest = path.substr(1);
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view component = rest.substr(0, slash);
    // An empty component covers both a doubled and a trailing slash: "/a//b" and "/a/b/" are
    // malformed, and so is "/" alone.
    if (component.empty() || component == "." || component == "..") {
      return std::unexpected(AssetPathError::malformed);
    }
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  for (const std::string& root : roots) {
    // With an empty root the test below would find the leading '/' of every absolute path and
    // admit them all.
    if (root.empty() || root == "/") continue;
    // The slash after the root keeps siblings out: root "/a/data" admits "/a/data/x" but neither
    // "/a/database/x" nor "/a/data" itself.
    if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/') return {};
  }
  return std::unexpected(AssetPathError::outside_scope);
}

namespace blocking {

std::expected<std::string, AssetPathError> canonical_root(const std::string& folder) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(folder.c_str(), nullptr), &::free);
  if (!resolved) return std::unexpected(AssetPathError::not_found);
  return std::string(resolved.get());
}

namespace {

AssetPathError from_errno(int error) {
  switch (error) {
    case ELOOP: return AssetPathError::symbolic_link;
    case ENOENT: return AssetPathError::not_found;
    case ENOTDIR: return AssetPathError::not_found;
    default: return AssetPathError::unreadable;
  }
}

// ENOTDIR from O_DIRECTORY|O_NOFOLLOW can mean a link to a folder: tell them apart.
AssetPathError classify(int dir, const std::string& name, int error) {
  struct stat st {};
  // This lookup only picks the error to report; the open has already failed. The caller's errno
  // arrives by value, so fstatat cannot overwrite it.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return AssetPathError::symbolic_link;
  }
  return from_errno(error);
}

int open_retrying(int dir, const char* name, int flags) {
  int fd;
  do {
    // O_NOFOLLOW guards only the last component, which is enough because callers pass one name at
    // a time.
    fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::expected<OpenedAsset, AssetPathError> open(std::string_view url_path, std::span<const std::string> roots) {
  std::string path = VELMORA_TRY(file_path_of(url_path));
  VELMORA_TRY_VOID(check_lexically(path, roots));

  core::UniqueFd dir(open_retrying(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY));
  if (!dir) return std::unexpected(AssetPathError::unreadable);
  // A view into `path`, which must stay unchanged until the walk ends.
  std::string_view rest = std::string_view(path).substr(1);
  while (true) {
    std::size_t slash = rest.find('/');
    std::string name(rest.substr(0, slash));
    if (slash == std::string_view::npos) {
      // O_NONBLOCK: opening a FIFO that somebody planted must not hang the pool.
      core::UniqueFd file(open_retrying(dir.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
      if (!file) return std::unexpected(classify(dir.get(), name, errno));
      struct stat st {};
      // Type and size come from the open descriptor, so they describe this very file even if the
      // name is replaced meanwhile.
      if (::fstat(file.get(), &st) != 0) return std::unexpected(AssetPathError::unreadable);
      if (!S_ISREG(st.st_mode)) return std::unexpected(AssetPathError::not_a_regular_file);
      if (!media_content_type_for(path)) return std::unexpected(AssetPathError::not_media);
      int flags = ::fcntl(file.get(), F_GETFL);
      // O_NONBLOCK was needed only for the open; a failure to clear it is ignored.
      if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
      return OpenedAsset{std::move(file), static_cast<std::uint64_t>(st.st_size), std::move(path)};
    }
    core::UniqueFd next(open_retrying(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    if (!next) return std::unexpected(classify(dir.get(), name, errno));
    dir = std::move(next);
    rest = rest.substr(slash + 1);
  }
}

}  // namespace blocking
}  // namespace velmora::shell::asset_path

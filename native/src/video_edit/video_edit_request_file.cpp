/*
 * Reads an export request from a session's exports folder and returns it only when the file's
 * place, its kind and its content agree. The path text is checked first, then the folder and the
 * file are opened without following a link at either name, and the bytes are read under a fixed
 * limit. After decoding, the session id and output path inside the request are compared with the
 * path it came from. Most refusals are invalidProject, while failing system calls such as lstat
 * and read, and undecodable JSON, become an UnexpectedError with a message.
 */
#include "video_edit/video_edit_request_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/json.h"
#include "core/log.h"
#include "core/path_components.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "video_edit_models/edit_paths.h"

namespace velmora::native::video_edit::blocking {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::UnexpectedError;
using video_edit_models::VideoEditExportRequestDTO;

constexpr std::string_view kPrefix = ".velmora-edit-request-";
constexpr std::string_view kSuffix = ".json";
constexpr std::string_view kFolderName = "exports";
constexpr std::size_t kLargestFile = 4194304;
constexpr std::size_t kLargestRead = 65536;
constexpr std::size_t kMostRequested = kLargestFile + 1;

std::unexpected<NativeFailure> refuse() { return std::unexpected(NativeFailure{protocol::VideoEditExportError::invalidProject}); }

// The caller passes errno as an argument, so the logging here cannot change the value reported.
std::unexpected<NativeFailure> platform_error(const char* call, int error) {
  core::log::line("edit-request-read-failed", {{"call", call}, {"errno", std::to_string(error)}});
  return std::unexpected(NativeFailure{UnexpectedError{std::string(call) + ": " + std::strerror(error)}});
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The folder part of an absolute path text: everything before the last name,
// without the separator after it, so that a link in its place is not followed.
std::string folder_of(std::string_view path, std::string_view name) {
  // For "/r/S/exports//n.json" and the name "n.json", the cut leaves "/r/S/exports//" and the
  // second trim "/r/S/exports".
  std::string_view folder = without_trailing_slashes(path);
  folder.remove_suffix(name.size());
  return std::string(without_trailing_slashes(folder));
}

bool is_request_name(std::string_view name) {
  // The length is tested before the subtraction below, which is unsigned and would wrap on a
  // shorter name.
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) || name.size() < kPrefix.size() + kSuffix.size())
    return false;
  return core::Uuid::parse(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size())).has_value();
}

}  // namespace

NativeResult<VideoEditExportRequestDTO> ExportsFolderRequestFile::read(const std::string& path) const {
  namespace p = video_edit_models;
  if (!p::is_absolute(path) || p::has_dot_dot(path)) return refuse();
  const std::string_view name = p::last_name(path);
  if (p::parent_name(path) != kFolderName || !is_request_name(name)) return refuse();
  const std::string folder = folder_of(path, name);

  struct stat folder_entry{};
  if (::lstat(folder.c_str(), &folder_entry) != 0) return platform_error("lstat", errno);
  if (!S_ISDIR(folder_entry.st_mode)) return refuse();
  // O_NOFOLLOW repeats the link check at the moment of opening, as the folder may have been
  // replaced since lstat.
  const core::UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder_fd) return refuse();

  // Opened relative to the held folder, so renaming or replacing that folder in the meantime does
  // not lead to another file.
  const core::UniqueFd fd(::openat(folder_fd.get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return refuse();
  struct stat file{};
  // fstat asks about the open descriptor, so the answers concern the very file that is read below.
  if (::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::getuid() || file.st_size < 1 ||
      static_cast<std::uint64_t>(file.st_size) > kLargestFile)
    return refuse();

  // Never more than the limit plus one byte in all: enough to tell a file that
  // grew past the limit, and no more memory than that.
  std::string bytes;
  while (true) {
    const std::size_t held = bytes.size();
    // With 4194304 bytes held, this asks for one more. It never reaches 0, which would look like
    // the end of the file, because a longer text has already been refused.
    const std::size_t want = std::min(kLargestRead, kMostRequested - held);
    bytes.resize(held + want);
    const ssize_t got = ::read(fd.get(), bytes.data() + held, want);
    // Cuts off the part that read did not fill. After an error nothing is added, so a retry on
    // EINTR starts again from the same length.
    bytes.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return platform_error("read", errno);
    }
    if (got == 0) break;
    if (bytes.size() > kLargestFile) return refuse();
  }
  // A file that grew or shrank since fstat is refused, as its text may be half written.
  if (bytes.size() != static_cast<std::uint64_t>(file.st_size)) return refuse();

  auto request = core::json::read_document<VideoEditExportRequestDTO>(bytes);
  if (!request) {
    core::log::line("edit-request-undecodable", {{"member", request.error().member}});
    return std::unexpected(NativeFailure{UnexpectedError{request.error().message()}});
  }
  // The path must have the form session/exports/name, with the session folder equal to the id
  // inside the JSON.
  if (p::grandparent_name(path) != request->session_id) return refuse();
  if (!p::same_folder(request->output_path, path)) return refuse();
  auto validated = request->validated();
  if (!validated) return std::unexpected(NativeFailure{validated.error()});
  // validated() serves only as a check here; the caller receives the plain request.
  return std::move(*request);
}

}  // namespace velmora::native::video_edit::blocking

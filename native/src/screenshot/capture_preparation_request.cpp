/*
 * Reads a capture request from JSON and decides whether its folder may be used. Parsing only fills
 * the fields; their values are judged in validated_directory(). That function checks the text
 * first and touches the file system only once the text has passed. It hands back the trimmed path,
 * which callers should use in place of the request's own.
 */
#include "screenshot/capture_preparation_request.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/try.h"
#include "core/uuid.h"

namespace velmora::native::screenshot {

core::json::Result<CapturePreparationRequest> CapturePreparationRequest::from_json(const core::json::Json& value,
                                                                                   std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  CapturePreparationRequest r;
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.directory = VELMORA_TRY(f.required<std::string>("directory"));
  return r;
}

namespace blocking {
namespace {

std::unexpected<protocol::NativeFailure> refused() {
  return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
      protocol::NativeErrorCode::outputFailed, "The screenshot could not be written to its temporary output.", true}});
}

std::unexpected<protocol::NativeFailure> unreadable(const char* call, int error) {
  return std::unexpected(
      protocol::NativeFailure{protocol::UnexpectedError{std::string(call) + ": " + std::strerror(error)}});
}

// Compares whole components: "/a/../b" is caught at its third piece, while "/a..b" passes.
bool has_parent_component(std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

protocol::NativeResult<std::string> validated_directory(const CapturePreparationRequest& request) {
  const std::string& path = request.directory;
  if (request.schema_version != 1) return refused();
  if (!core::Uuid::parse(request.session_id)) return refused();
  if (path.size() > 4096 || path.empty() || path.front() != '/') return refused();
  if (has_parent_component(path)) return refused();
  // "/tmp/S//" becomes "/tmp/S", whose last component must equal the session id exactly, letter
  // case included. The trim also matters to lstat(), which would follow a link if the path ended
  // in a slash.
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.substr(folder.rfind('/') + 1) != request.session_id) return refused();

  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return unreadable("lstat", errno);
  if (!S_ISDIR(st.st_mode)) return refused();  // a symbolic link is not a folder here either

  // The deleter closes the folder on each return below, also from inside the loop.
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return unreadable("opendir", errno);
  // readdir() returns null both at the end and on an error; only an errno cleared beforehand tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return refused();
  }
  if (errno != 0) return unreadable("readdir", errno);
  return folder;
}

}  // namespace blocking
}  // namespace velmora::native::screenshot

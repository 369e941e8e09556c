/*
 * Builds the JSON text of an export request and keeps it in a file that lives as long as its owner
 * object. encode_export_request checks the session, project and output and returns the text;
 * OwnedExportRequest::create then writes such text beside the output. Whoever holds the object
 * must keep it until the helper has finished reading, because its destructor unlinks the file.
 */
#include "editor/helper/edit_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/json.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "editor/types/file_path.h"

namespace velmora::editor::helper {

namespace {

using Error = platform::VideoEditorProviderError;

// The extension includes its dot, hence the length of 4: "clip.MP4" gives ".MP4", which is lowered
// to "mp4" and accepted. A file named just ".mp4" has no extension and is refused.
bool is_mp4_name(const std::filesystem::path& path) {
  const std::string extension = path.extension().native();
  if (extension.size() != 4) return false;
  std::string lower;
  for (char c : extension.substr(1)) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  return lower == "mp4";
}

// A write may take only part of the data: if 4 of 10 bytes go out, the loop retries with the other
// 6. An interrupted call is repeated, while a result of zero counts as failure so that the loop
// cannot spin.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

std::expected<std::string, Error> encode_export_request(std::string_view session_id,
                                                        const types::VideoEditProject& project,
                                                        const std::filesystem::path& output) {
  const std::filesystem::path& source = project.source.path.value;
  const std::filesystem::path session_folder = source.parent_path();
  const std::filesystem::path output_folder = output.parent_path();
  // With the source at /s/recording.mp4, the output must sit directly in /s/exports; a deeper
  // subfolder is refused.
  if (session_folder.empty() || output_folder.empty() || !core::Uuid::parse(session_id) ||
      !project.validate(session_id, session_folder) || !types::is_clean_absolute(output) || !is_mp4_name(output) ||
      output_folder.filename() != "exports" || output_folder.parent_path() != session_folder || output == source)
    return std::unexpected(Error::InvalidRequest);
  auto project_text = types::write_project(project);
  if (!project_text) return std::unexpected(Error::InvalidRequest);
  // Both strings pass through the JSON writer so that quotes and backslashes are escaped before
  // they are joined into the text below.
  auto session_text = core::json::write(core::json::Json(std::string(session_id)));
  auto output_text = core::json::write(core::json::Json(output.native()));
  if (!session_text || !output_text) return std::unexpected(Error::InvalidRequest);
  // The project's own writer decides its text, so the request is assembled
  // around it rather than re-serialised.
  return "{\"sessionId\":" + *session_text + ",\"project\":" + *project_text + ",\"outputPath\":" + *output_text + "}";
}

std::expected<OwnedExportRequest, Error> OwnedExportRequest::create(const std::filesystem::path& output,
                                                                    std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kEditRequestLimitBytes) return std::unexpected(Error::InvalidRequest);
  const std::filesystem::path folder = output.parent_path();
  struct stat st {};
  // lstat does not follow a link in the last component, so a folder that is itself a symbolic link
  // is refused.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(Error::InvalidRequest);
  std::filesystem::path path = folder / (".velmora-edit-request-" + core::Uuid::v4().to_string() + ".json");
  // O_EXCL makes an existing name an error instead of overwriting it, and O_CLOEXEC keeps the
  // descriptor from passing to an executed child.
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(Error::InvalidRequest);
  OwnedExportRequest owned(std::move(path));  // from here on the file goes with `owned`
  // On failure the destructor of `owned` removes the partly written file.
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return std::unexpected(Error::InvalidRequest);
  return owned;
}

// Moving empties the old object's path, so only the last owner unlinks the file.
OwnedExportRequest::~OwnedExportRequest() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace velmora::editor::helper

/*
 * Turns a finished recording into a folder of verified copies plus a manifest. The command looks
 * up the recording and the file-name pattern; the naming step picks and checks the final path and
 * makes a temporary folder beside it; the fill step copies the files, writes the manifest from the
 * collected digests, flushes and renames. That order matters: the manifest needs the digests, and
 * the contents must be flushed before they appear under the final name. A failure while filling
 * goes back to the naming step, which logs the reason and deletes the temporary folder.
 */
#include "recording/commands/capture_folder_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "commands/app_state.h"
#include "core/fd_write.h"
#include "core/log.h"
#include "core/path_components.h"
#include "core/unicode_text.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "settings/settings_error.h"

namespace velmora::recording::commands {

namespace {

using E = CaptureExportError;
using velmora::bridge::PublicErrorCode;
namespace fs = std::filesystem;

constexpr std::string_view kManifestName = "capture.json";

std::unexpected<CommandError> failed(const char* message) {
  return std::unexpected(CommandError(PublicErrorCode::output_failed, message, true));
}

// The file's name inside the folder: the recorded path's last component.
std::expected<std::string, E> folder_name(std::string_view recorded, std::set<std::string>& used) {
  std::string_view last = core::last_path_name(recorded);
  if (last.empty() || last == ".." || !core::unicode_text::is_valid_utf8(last)) return std::unexpected(E::name_missing);
  std::string name(last);
  // The insert both tests and claims the name. Tracks and deliverables share `used` because they
  // land in one flat folder: after a track /a/clip.mp4, a deliverable /b/clip.mp4 answers
  // name_taken.
  if (name == kManifestName || !used.insert(name).second) return std::unexpected(E::name_taken);
  return name;
}

// A signal can interrupt fsync with EINTR, so that error alone is retried; any other failure
// answers false.
bool fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}


// Flushing a file does not by itself make its directory entry durable, so the folder is opened and
// synced as well. O_DIRECTORY makes the open fail for anything but a folder.
bool flush_folder(const fs::path& folder) {
  core::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && fsync_retrying(fd.get());
}

std::expected<void, E> write_manifest(const fs::path& folder, const core::json::Json& manifest) {
  auto text = core::json::write(manifest, core::json::WriteOptions{.indent = 2});
  if (!text) return std::unexpected(E::manifest_failed);
  text->push_back('\n');
  fs::path path = folder / kManifestName;
  // O_EXCL fails on an existing manifest instead of overwriting it. A failed open or write is
  // manifest_failed and a failed flush is sync_failed, which keeps the two apart in the log.
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd || !core::write_all(fd.get(), *text)) return std::unexpected(E::manifest_failed);
  if (!fsync_retrying(fd.get())) return std::unexpected(E::sync_failed);
  return {};
}

// Names with "." or ".." steps are refused rather than resolved.
bool plain_absolute_folder(const fs::path& folder) {
  // Walks the text step by step, because the refusal depends on the steps as written. "/home/../x"
  // gives "", "home" and then "..", which is refused. "/" gives one empty step, so no name is
  // found and the answer is false. Repeated slashes, as in "/a//b", only add empty steps and are
  // accepted.
  const std::string& text = folder.native();
  if (text.empty() || text.front() != '/') return false;
  bool has_name = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    // The last step has no slash after it; ending it at the text's size puts `at` past the end and
    // stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string_view step(text.data() + at, end - at);
    if (step == "." || step == "..") return false;
    if (!step.empty()) has_name = true;
    at = end + 1;
  }
  return has_name;
}

// The settings' answer for a store that cannot be read, in the bridge's
// error record; the settings layer keeps a record of its own.
CommandError settings_failure(velmora::settings::SettingsError error) {
  // Only settingsInvalid keeps its meaning across the two records; every other settings code
  // becomes internal. The message and the recoverable flag pass through unchanged.
  velmora::settings::CommandError answer = velmora::settings::to_command_error(error);
  PublicErrorCode code = answer.code == velmora::settings::PublicErrorCode::settingsInvalid
                             ? PublicErrorCode::settings_invalid
                             : PublicErrorCode::internal;
  return CommandError(code, answer.message, answer.recoverable);
}

}  // namespace

core::json::Json capture_folder_manifest(const types::RecordedVideoPayload& payload,
                                         std::span<const std::string> track_digests,
                                         std::span<const std::string> deliverable_digests) {
  using core::json::Json;
  Json tracks = Json::array();
  // Digests pair with tracks by index, and the loop stops at the shorter list: three tracks with
  // two digests give two entries. The export below passes one digest per track, since it returns
  // at the first failed copy.
  for (std::size_t i = 0; i < payload.tracks.size() && i < track_digests.size(); ++i) {
    // Works on a copy so that the payload keeps its full source path. The name comes from the same
    // function that names the copied file, so the manifest's `path` matches what is in the folder.
    types::CaptureTrackPayload track = payload.tracks[i];
    track.path = std::string(core::last_path_name(track.path));
    Json entry = Json::object();
    types::append_track_members(entry, track);
    entry["sha256"] = track_digests[i];
    tracks.push_back(std::move(entry));
  }
  Json deliverables = Json::array();
  for (std::size_t i = 0; i < payload.deliverables.size() && i < deliverable_digests.size(); ++i) {
    types::CaptureDeliverablePayload deliverable = payload.deliverables[i];
    deliverable.path = std::string(core::last_path_name(deliverable.path));
    Json entry = Json::object();
    types::append_deliverable_members(entry, deliverable);
    entry["sha256"] = deliverable_digests[i];
    deliverables.push_back(std::move(entry));
  }
  Json manifest = Json::object();
  manifest["schemaVersion"] = 1;
  manifest["clock"] = types::to_json(payload.clock);
  manifest["tracks"] = std::move(tracks);
  manifest["deliverables"] = std::move(deliverables);
  return manifest;
}

namespace blocking {

// Expects `temporary` to exist already, and leaves it in place on an error; removing it is the
// caller's job. Any failed file ends the export, so no partial set of files reaches the final
// name.
std::expected<void, CaptureExportError> export_capture_folder_atomically(const types::RecordedVideoPayload& payload,
                                                                         const fs::path& temporary,
                                                                         const fs::path& final_folder,
                                                                         const fs::path& parent) {
  std::set<std::string> used;
  std::vector<std::string> track_digests;
  for (const auto& track : payload.tracks) {
    auto name = folder_name(track.path, used);
    if (!name) return std::unexpected(name.error());
    auto digest = copy_capture_file(track.path, temporary / *name, track.size_bytes);
    if (!digest) return std::unexpected(digest.error());
    track_digests.push_back(std::move(*digest));
  }
  std::vector<std::string> deliverable_digests;
  for (const auto& deliverable : payload.deliverables) {
    auto name = folder_name(deliverable.path, used);
    if (!name) return std::unexpected(name.error());
    auto digest = copy_capture_file(deliverable.path, temporary / *name, deliverable.size_bytes);
    if (!digest) return std::unexpected(digest.error());
    deliverable_digests.push_back(std::move(*digest));
  }

  auto written = write_manifest(temporary, capture_folder_manifest(payload, track_digests, deliverable_digests));
  if (!written) return std::unexpected(written.error());
  // This makes the names of the copies and the manifest durable before the rename publishes them;
  // a failure here still stops the export.
  if (!flush_folder(temporary)) return std::unexpected(E::sync_failed);
  // A folder that appeared at the final path since it was checked belongs to
  // someone else: a plain rename would replace it when it is empty.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_folder.c_str(), RENAME_NOREPLACE) != 0) {
    // EEXIST is kept apart because the caller answers it with a message of its own.
    return std::unexpected(errno == EEXIST ? E::destination_taken : E::rename_failed);
  }
  // The folder is complete under its final name; a failed flush of the parent
  // only risks the new entry after a power loss.
  (void)flush_folder(parent);
  return {};
}

CommandResult<void> export_capture_folder_named(const types::RecordedVideoPayload& payload,
                                                const fs::path& parent_directory, std::string_view pattern,
                                                const velmora::capture::session::LocalDateTime& when) {
  auto final_folder = velmora::capture::session::blocking::available_directory_path(parent_directory, pattern, when);
  if (!final_folder) return std::unexpected(velmora::capture::session::to_command_error(final_folder.error()));

  if (!plain_absolute_folder(*final_folder)) return failed("Choose an absolute Velmora export folder.");
  fs::path parent = final_folder->parent_path();
  if (parent.empty()) return failed("The capture export folder is invalid.");
  struct stat st{};
  // lstat does not follow links, so a parent that is itself a symbolic link fails the directory
  // test below, even when it points to a folder.
  if (::lstat(parent.c_str(), &st) != 0) return failed("The capture export location does not exist.");
  if (!S_ISDIR(st.st_mode)) return failed("The capture export folder is not available.");
  // Only ENOENT proves that the place is free. An existing entry, a dangling link included, is
  // refused, and so is any other lstat error, such as a missing permission.
  if (::lstat(final_folder->c_str(), &st) == 0 || errno != ENOENT) {
    return failed("The capture export folder is not available.");
  }

  // Being in the same parent keeps both paths on one filesystem, which a rename requires. The
  // fresh UUID keeps separate exports from sharing a temporary folder.
  fs::path temporary = parent / (".velmora-folder-export-" + core::Uuid::v4().to_string() + ".tmp");
  if (::mkdir(temporary.c_str(), 0777) != 0) return failed("A temporary capture export folder could not be created.");
  auto exported = export_capture_folder_atomically(payload, temporary, *final_folder, parent);
  if (!exported) {
    core::log::line("capture_folder_export_failed", {{"reason", std::string(name(exported.error()))}});
    std::error_code ignored;
    // Runs only after mkdir succeeded, so the folder removed is the one made by this call. A
    // cleanup error is ignored so that the user gets the answer for the export failure itself.
    fs::remove_all(temporary, ignored);
    if (exported.error() == E::destination_taken) return failed("The capture export folder is not available.");
    return failed("The capture folder could not be exported safely.");
  }
  return {};
}

}  // namespace blocking

CommandResult<void> export_capture_folder(velmora::bridge::AppStatePtr state, std::string session_id,
                                          fs::path parent_directory) {
  // The recording is checked before the settings are read, so an unknown or unfinished session is
  // reported first.
  auto payload = completed_recording_result(*state, session_id);
  if (!payload) return std::unexpected(std::move(payload.error()));
  auto settings = state->settings.get();
  if (!settings) return std::unexpected(settings_failure(settings.error()));
  return blocking::export_capture_folder_named(*payload, parent_directory, settings->file_name_pattern,
                                               velmora::capture::session::local_now());
}

}  // namespace velmora::recording::commands

/*
 * Looks up a session's paths, loads its manifest and returns both only if the manifest and the
 * files on disk agree that the recording finished. Every refusal gives the same error, so a caller
 * cannot tell which check failed.
 */
#include "editor/commands/completed_recording.h"

#include <sys/stat.h>

#include "core/try.h"
#include "recording/types/capture.h"

namespace velmora::editor::commands::blocking {

namespace {

// lstat does not follow links, so a link to a folder is refused.
bool is_real_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<CompletedRecording, CommandError> load_completed(const recording::session::RecordingSessionStore& store,
                                                               std::string_view session_id) {
  namespace rs = recording::session;
  auto paths = store.get(session_id);
  if (!paths || !is_real_folder(paths->session_dir)) return std::unexpected(not_a_completed_recording());
  auto manifest = rs::load_snapshot(*paths);
  if (!manifest) return std::unexpected(not_a_completed_recording());
  // The order protects the dereference: final_output is tested for presence before its path is
  // compared. A missing camera output passes, but one that is named must be a valid file as well.
  const bool completed = manifest->state == recording::types::RecordingPhase::completed &&
                         manifest->session_id == session_id && manifest->final_output &&
                         recording::types::same_path(*manifest->final_output, paths->recording) &&
                         rs::is_valid_final_output(paths->recording) &&
                         (!manifest->camera_output || rs::is_valid_final_output(*manifest->camera_output));
  if (!completed) return std::unexpected(not_a_completed_recording());
  return CompletedRecording{std::move(*paths), std::move(*manifest)};
}

}  // namespace velmora::editor::commands::blocking

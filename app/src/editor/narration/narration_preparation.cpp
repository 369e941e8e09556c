/*
 * Runs the helper that makes a project's narration file and decides whether its answer can be
 * believed. `prepare_video_narration` checks the arguments, registers the job, waits for the
 * export lock, compares the project with the stored one and reserves an output path;
 * `prepare_narration` then does the run. The reserved path is not the result: it fixes the folder,
 * the request and the work folder's name, while the file's own name comes from the helper's reply.
 * `cancel_video_narration` reaches the job through the same pair of ids.
 */
#include "editor/narration/narration_preparation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/uuid.h"
#include "editor/captions/validate_project.h"
#include "editor/helper/edit_request.h"
#include "editor/helper/time_limits.h"
#include "editor/types/file_path.h"
#include "platform/helper_protocol.h"

namespace velmora::editor::narration {

namespace {

namespace fs = std::filesystem;
using Error = platform::VideoEditorProviderError;
using platform::editor_payloads::NativeExportPayload;

constexpr std::string_view kNamePrefix = "narration-v1-";
constexpr std::string_view kNameSuffix = ".mp4";

// A link or a file in the folder's place is left alone. Errors are ignored, so a failed clean-up
// cannot change the outcome of the run.
void remove_work_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Subtracts the smaller from the larger, as an unsigned a - b would wrap to a huge number when b
// is greater.
std::uint64_t difference(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// The narration files of other settings beside `kept`: each was made for a
// project that has changed since, and the next preparation of such a project
// makes its file again.
void remove_other_narrations(const fs::path& kept) {
  // With the error code, a folder that cannot be read ends the loop without an exception. What
  // stays behind is tried again after the next successful preparation.
  std::error_code error;
  for (fs::directory_iterator it(kept.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const fs::path entry = it->path();
    if (entry.filename() == kept.filename() || !is_narration_file_name(entry.filename().native())) continue;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(entry.c_str());
  }
}

}  // namespace

// Exact comparison works because these four quarters have exact binary values. 0.3 and NaN are
// refused.
bool is_narration_strength(double strength) {
  return strength == 0.25 || strength == 0.5 || strength == 0.75 || strength == 1.0;
}

// "x.mp4" gives "x.audio-work" in the same folder; `replace_extension` adds the dot.
fs::path work_folder_of(const fs::path& nominal_output) {
  return fs::path(nominal_output).replace_extension("audio-work");
}

bool is_narration_file_name(std::string_view name) {
  // The length comes first, so the 64 characters taken below lie exactly between prefix and
  // suffix.
  if (name.size() != kNamePrefix.size() + 64 + kNameSuffix.size() || !name.starts_with(kNamePrefix) ||
      !name.ends_with(kNameSuffix))
    return false;
  const auto digits = name.substr(kNamePrefix.size(), 64);
  return std::ranges::all_of(digits, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Holds the reply against the project and against the file on disk. For a source of 10,000 ms,
// 10,100 passes and 10,101 does not; the pixel and byte sizes must be equal.
bool payload_matches(const NativeExportPayload& payload, const types::VideoEditProject& project,
                     const fs::path& nominal_output) {
  const fs::path file(payload.output_path);
  if (!is_narration_file_name(file.filename().native()) ||
      !types::same_components(file.parent_path(), nominal_output.parent_path()))
    return false;
  const auto& source = project.source;
  if (difference(payload.duration_ms, source.duration_ms) > kDurationToleranceMs ||
      payload.width_pixels != source.width_pixels || payload.height_pixels != source.height_pixels)
    return false;
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_size) == payload.size_bytes;
}

asio::awaitable<std::expected<fs::path, Error>> prepare_narration(
    fs::path helper, std::string session_id, types::VideoEditProject project, fs::path nominal_output,
    std::shared_ptr<core::async::CancellationSource> cancel) {
  auto bytes = helper::encode_export_request(session_id, project, nominal_output);
  if (!bytes) co_return std::unexpected(bytes.error());
  // Stays in scope until the coroutine ends, because the command below refers to its path.
  auto request = helper::OwnedExportRequest::create(nominal_output, *bytes);
  if (!request) co_return std::unexpected(request.error());

  core::child_process::Command command{helper.native(),
                                       {"prepare-narration", "--request-file", request->path().native()}};
  // Outside the co_await: g++ 12 destroys temporaries of an awaited full-expression twice.
  const auto timeout = helper::helper_time_limit(helper::EditorHelperCommand::prepare_narration, project);
  auto run = co_await platform::run_bounded_cancellable(std::move(command), timeout, cancel);
  // Done before the result is looked at, so a failed or cancelled run and a bad reply also leave
  // no work folder.
  remove_work_folder(work_folder_of(nominal_output));
  if (!run) co_return std::unexpected(run.error());
  if (!run->exit_success) co_return std::unexpected(Error::InvalidResponse);
  auto payload = platform::helper_protocol::decode_response<NativeExportPayload>(run->output);
  if (!payload || !payload_matches(*payload, project, nominal_output))
    co_return std::unexpected(Error::InvalidResponse);
  co_return fs::path(payload->output_path);
}

asio::awaitable<std::expected<fs::path, commands::CommandError>> prepare_video_narration(
    commands::EditorJobContext& context, std::string session_id, std::string operation_id,
    types::VideoEditProject project) {
  const auto invalid = [] { return std::unexpected(commands::invalid_editing_source()); };
  // Refuses bad input before anything is registered. The strength is read only once
  // `narration_audio` is known to be present.
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(operation_id) ||
      project.clips.size() > commands::kCheckedClipLimit || project.overlays.size() > commands::kCheckedOverlayLimit ||
      !project.narration_audio || !is_narration_strength(project.narration_audio->strength))
    co_return invalid();
  // Registered before the wait for the lock, so a job that is still queued can be cancelled too.
  auto registration = context.service.narration_jobs().register_job({session_id, operation_id});
  if (!registration) co_return std::unexpected(registration.error());
  const commands::RunningJob running(context.running_jobs);
  const auto cancel = registration->signal();

  auto lock = co_await commands::export_lock_unless_cancelled(context.service, cancel);
  if (!lock) co_return invalid();
  // Loaded only under the lock, so a project saved during the wait is compared in its new state.
  auto stored = co_await commands::load_project(context, session_id);
  if (!stored) co_return std::unexpected(stored.error());
  if (auto matched = commands::matches_stored(*stored, session_id, project); !matched)
    co_return std::unexpected(matched.error());
  auto nominal = context.service.edit_store().allocate_export(session_id);
  if (!nominal) co_return std::unexpected(commands::map_editor_session_error(nominal.error()));
  auto prepared =
      co_await prepare_narration(context.helper, session_id, std::move(project), std::move(*nominal), cancel);
  if (!prepared) co_return std::unexpected(platform::map_editor_provider_error(prepared.error()));
  // Runs only after success and with the lock still held; a failed preparation leaves the earlier
  // files in place.
  remove_other_narrations(*prepared);
  co_return std::move(*prepared);
}

std::expected<void, commands::CommandError> cancel_video_narration(commands::VideoEditorService& service,
                                                                   std::string_view session_id,
                                                                   std::string_view operation_id) {
  // The ids must be the pair the job was registered with.
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(operation_id))
    return std::unexpected(commands::invalid_editing_source());
  return service.narration_jobs().cancel({std::string(session_id), std::string(operation_id)});
}

}  // namespace velmora::editor::narration

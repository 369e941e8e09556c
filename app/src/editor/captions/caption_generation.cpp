/*
 * Runs a caption job from request to checked result, and cancels one by its ids.
 * `generate_video_captions` registers the job, waits for the export lock, checks the project and
 * obtains a nominal output path; `transcribe_captions` then runs the helper and reads back what it
 * wrote. The result file and work folder are both named after that nominal path. The signal from
 * the registration is shared by the lock wait, the helper run and a last check at the end.
 */
#include "editor/captions/caption_generation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/json.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "editor/captions/validate_project.h"
#include "editor/helper/edit_request.h"
#include "editor/helper/time_limits.h"
#include "platform/helper_protocol.h"

namespace velmora::editor::captions {

namespace {

namespace fs = std::filesystem;
using Error = platform::VideoEditorProviderError;
using platform::editor_payloads::CaptionSummary;

// Removes a path the job owns when the job ends, if anything is there.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(fs::path path) : path_(std::move(path)) {}
  // A copy would unlink the path when it went out of scope, while the job might still need the
  // file.
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
  ~RemovedAtEnd() { ::unlink(path_.c_str()); }

 private:
  fs::path path_;
};

// A folder the helper may leave; a link in its place is not followed.
void remove_work_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // With an error code `remove_all` reports failure without throwing, so a folder that cannot be
  // removed does not change the job's answer.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The result file, refused when it is a link, not regular, swapped between the
// look and the open, or over the limit.
std::expected<std::string, Error> read_result_file(const fs::path& file) {
  struct stat seen {};
  if (::lstat(file.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) ||
      static_cast<std::uint64_t>(seen.st_size) > kResultLimitBytes)
    return std::unexpected(Error::InvalidResponse);
  core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  // `O_NOFOLLOW` refuses a link put there after the look, and comparing device and inode shows
  // that the opened file is the one whose type and size were checked.
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
      opened.st_ino != seen.st_ino)
    return std::unexpected(Error::InvalidResponse);
  std::string bytes;
  char buffer[65'536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(Error::InvalidResponse);
    if (got == 0) break;
    // The file may have grown since its size was taken, so the total is checked again, before
    // appending, and `bytes` never exceeds the limit.
    if (bytes.size() + static_cast<std::size_t>(got) > kResultLimitBytes)
      return std::unexpected(Error::ResponseTooLarge);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

bool is_caption_language(std::string_view word) { return word == "en-US" || word == "zh-CN"; }
bool is_caption_role(std::string_view word) { return word == "microphone" || word == "system" || word == "mixed"; }

// `replace_extension` swaps only the last extension, so "a.mp4" gives "a.captions.json" here and
// "a.caption-work" below.
fs::path result_file_of(const fs::path& nominal_output) {
  return fs::path(nominal_output).replace_extension("captions.json");
}
fs::path work_folder_of(const fs::path& nominal_output) {
  return fs::path(nominal_output).replace_extension("caption-work");
}

asio::awaitable<std::expected<CaptionResult, Error>> transcribe_captions(
    fs::path helper, std::string session_id, types::VideoEditProject project, fs::path nominal_output,
    std::string language, std::string role, std::shared_ptr<core::async::CancellationSource> cancel) {
  auto bytes = helper::encode_export_request(session_id, project, nominal_output);
  if (!bytes) co_return std::unexpected(bytes.error());
  // Kept as a named local because the helper is given the request only as a path and opens it
  // during the run.
  auto request = helper::OwnedExportRequest::create(nominal_output, *bytes);
  if (!request) co_return std::unexpected(request.error());

  const fs::path result_file = result_file_of(nominal_output);
  std::error_code probe;
  // This must come before the cleanup object below: a file that was already there is not this
  // job's and must not be deleted. A failed probe is refused too, since it cannot show that the
  // path is free.
  if (fs::exists(result_file, probe) || probe) co_return std::unexpected(Error::InvalidRequest);
  const RemovedAtEnd result_cleanup(result_file);

  core::child_process::Command command{
      helper.native(),
      {"transcribe-captions", "--request-file", request->path().native(), "--language", language, "--audio", role}};
  // Outside the co_await: g++ 12 destroys temporaries of an awaited full-expression twice.
  const auto timeout = helper::helper_time_limit(helper::EditorHelperCommand::transcribe_captions, project);
  auto run = co_await platform::run_bounded_cancellable(std::move(command), timeout, cancel);
  // Done before the outcome is looked at, so a failed, timed-out or cancelled run has its work
  // folder removed too.
  remove_work_folder(work_folder_of(nominal_output));
  if (!run) co_return std::unexpected(run.error());
  if (!run->exit_success) co_return std::unexpected(Error::InvalidResponse);

  auto summary = platform::helper_protocol::decode_response<CaptionSummary>(run->output);
  if (!summary) co_return std::unexpected(Error::InvalidResponse);
  auto text = read_result_file(result_file);
  if (!text) co_return std::unexpected(text.error());
  auto value = core::json::parse_strict(*text);
  if (!value) co_return std::unexpected(Error::InvalidResponse);
  auto result = CaptionResult::from_json(*value, "");
  // The file must agree with the summary the helper printed: 12 cues announced and 11 in the file
  // is an invalid response, even if the file is well formed.
  if (!result || !valid(*result, project.source.duration_ms) || result->status != summary->status ||
      result->cues.size() != summary->cue_count)
    co_return std::unexpected(Error::InvalidResponse);
  // Catches a cancel that came after the helper had ended, when the run could no longer report it.
  if (cancel->cancelled()) co_return CaptionResult{1, CaptionStatus::failed, {}};
  co_return std::move(*result);
}

asio::awaitable<std::expected<CaptionResult, commands::CommandError>> generate_video_captions(
    commands::EditorJobContext& context, std::string session_id, std::string operation_id,
    types::VideoEditProject project, std::string language, std::string role) {
  const auto invalid = [] { return std::unexpected(commands::invalid_editing_source()); };
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(operation_id) || !is_caption_language(language) ||
      !is_caption_role(role) || project.overlays.size() > commands::kCheckedOverlayLimit || project.clips.size() > commands::kCheckedClipLimit)
    co_return invalid();
  // Registering before the wait for the lock lets a cancel find a job that is still queued behind
  // another export.
  auto registration = context.service.caption_jobs().register_job({session_id, operation_id});
  if (!registration) co_return std::unexpected(registration.error());
  const commands::RunningJob running(context.running_jobs);
  const auto cancel = registration->signal();

  // The lock stays in this local until the coroutine ends, so it covers the helper run as well. A
  // wait that yields no lock, as on a cancel, answers with the invalid source error.
  auto lock = co_await commands::export_lock_unless_cancelled(context.service, cancel);
  if (!lock) co_return invalid();
  auto checked = co_await validate_project(context, session_id, project);
  if (!checked) co_return std::unexpected(checked.error());
  auto nominal = context.service.edit_store().allocate_export(session_id);
  if (!nominal) co_return std::unexpected(commands::map_editor_session_error(nominal.error()));
  auto result = co_await transcribe_captions(context.helper, session_id, std::move(project), std::move(*nominal),
                                             std::move(language), std::move(role), cancel);
  if (!result) co_return std::unexpected(platform::map_editor_provider_error(result.error()));
  co_return std::move(*result);
}

std::expected<void, commands::CommandError> cancel_video_captions(commands::VideoEditorService& service,
                                                                  std::string_view session_id,
                                                                  std::string_view operation_id) {
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(operation_id))
    return std::unexpected(commands::invalid_editing_source());
  // The job is looked up by the same pair of session and operation ids that `register_job` was
  // given, so both must match.
  return service.caption_jobs().cancel({std::string(session_id), std::string(operation_id)});
}

}  // namespace velmora::editor::captions

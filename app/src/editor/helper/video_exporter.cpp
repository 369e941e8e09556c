/*
 * Exports an edit project to MP4, or an exported MP4 to GIF, by running the helper with a cancel
 * signal and a time limit. Both paths validate and encode a request, arm the clean-up of
 * intermediates, await the run and decode its result. A project travels in a request file and a
 * GIF request as a Base64 argument. The clean-up objects are locals of the coroutine, so they act
 * on success, failure and cancellation alike.
 */
#include "editor/helper/video_exporter.h"

#include "core/base64.h"
#include "core/json.h"
#include "core/path_components.h"
#include "core/uuid.h"
#include "editor/helper/edit_request.h"
#include "editor/helper/export_intermediates.h"
#include "editor/helper/time_limits.h"
#include "editor/types/file_path.h"
#include "platform/helper_protocol.h"

namespace velmora::editor::helper {

namespace {

using Error = platform::VideoEditorProviderError;

// Only whole components count: "/a/../b" is caught, while "/a/..b" is not.
bool has_dot_step(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

}  // namespace

// For callers with no need to cancel: a signal is made on each call, and nothing here triggers it.
CancelSignal cancelled_never() { return core::async::CancellationSource::create(); }

std::expected<std::string, Error> encode_gif_export_request(std::string_view session_id,
                                                            const std::filesystem::path& source,
                                                            const std::filesystem::path& output) {
  const std::filesystem::path exports = source.parent_path();
  const std::filesystem::path session_folder = exports.parent_path();
  // The source here is a finished export, not the recording. For session id X, /r/X/exports/a.mp4
  // to /r/X/exports/a.gif passes, while a GIF in another folder is refused. Dot steps are ruled
  // out because the folder checks look at path names and do not resolve them.
  if (exports.empty() || session_folder.empty() || !core::Uuid::parse(session_id) || !source.is_absolute() ||
      !output.is_absolute() || has_dot_step(source) || has_dot_step(output) || !types::has_extension(source, "mp4") ||
      !types::has_extension(output, "gif") || exports.filename() != "exports" ||
      session_folder.filename().native() != session_id ||
      !core::same_path(output.parent_path().native(), exports.native()) ||
      core::same_path(output.native(), source.native()))
    return std::unexpected(Error::InvalidRequest);
  core::json::Json request = core::json::Json::object();
  request["sessionId"] = session_id;
  request["sourcePath"] = source.native();
  request["outputPath"] = output.native();
  request["preset"] = "balanced";
  auto text = core::json::write(request, {});
  if (!text) return std::unexpected(Error::InvalidRequest);
  return *text;
}

ExportResult decode_export_helper_result(bool exit_success, std::string_view output,
                                         const std::filesystem::path& expected_output) {
  // Size is tested before the exit status, so a failed run with too much output is reported as
  // ResponseTooLarge.
  if (output.size() > platform::kEditorOutputLimit) return std::unexpected(Error::ResponseTooLarge);
  if (!exit_success) return std::unexpected(Error::InvalidResponse);
  auto payload = platform::helper_protocol::decode_response<ExportPayload>(output);
  // The reply must name the requested output, so a result for another file is not passed on as
  // this job's.
  if (!payload || !core::same_path(payload->output_path, expected_output.native()))
    return std::unexpected(Error::InvalidResponse);
  return std::move(*payload);
}

// The limits are inclusive, and width and height are held to the same maximum separately.
bool within_gif_limits(const ExportPayload& payload) {
  return payload.duration_ms <= kGifMaxDurationMs && payload.width_pixels <= kGifMaxSidePixels &&
         payload.height_pixels <= kGifMaxSidePixels && payload.size_bytes <= kGifMaxBytes;
}

// Started lazily like other asio awaitables, so the exporter must be alive when the coroutine
// first runs and reads helper_. The project is held by value and is used twice, for the request
// and for the time limit.
asio::awaitable<ExportResult> HelperVideoExporter::export_project_cancellable(std::string session_id,
                                                                              types::VideoEditProject project,
                                                                              std::filesystem::path output,
                                                                              CancelSignal cancel) {
  auto request = encode_export_request(session_id, project, output);
  if (!request) co_return std::unexpected(request.error());
  // The helper is given only the file's path, so this owner must stay in scope until the run has
  // ended. A failure here returns before a process starts.
  auto request_file = OwnedExportRequest::create(output, *request);
  if (!request_file) co_return std::unexpected(request_file.error());
  // Armed after the request is accepted, when the output is known to lie in the session's exports
  // folder. Locals are destroyed in reverse order, so intermediates go first and the request file
  // after them.
  ExportIntermediates intermediates(output);
  core::child_process::Command command{helper_.native(),
                                       {"export-edit", "--request-file", request_file->path().native()}};
  // Computed outside the co_await: g++ 12 destroys temporaries of an awaited
  // full-expression twice.
  const auto timeout = helper_time_limit(EditorHelperCommand::export_edit, project);
  auto run = co_await platform::run_bounded_cancellable(std::move(command), timeout, std::move(cancel));
  if (!run) co_return std::unexpected(run.error());
  // Decoding compares the reply with `output`, which is why the guard above was given a copy.
  co_return decode_export_helper_result(run->exit_success, run->output, output);
}

asio::awaitable<ExportResult> HelperVideoExporter::export_gif_cancellable(std::string session_id,
                                                                          std::filesystem::path source,
                                                                          std::filesystem::path output,
                                                                          CancelSignal cancel) {
  auto request = encode_gif_export_request(session_id, source, output);
  if (!request) co_return std::unexpected(request.error());
  core::child_process::Command command{helper_.native(),
                                       {"export-gif", "--request-json", core::base64::encode(*request)}};
  // Refused requests return before this point, so they never trigger a scan of a folder that
  // failed the checks.
  ExportIntermediates intermediates(output);
  const types::VideoEditProject no_project;
  // The GIF limit is the fixed two-hour floor, so the empty project has no effect on it.
  const auto timeout = helper_time_limit(EditorHelperCommand::export_gif, no_project);
  auto run = co_await platform::run_bounded_cancellable(std::move(command), timeout, std::move(cancel));
  if (!run) co_return std::unexpected(run.error());
  auto payload = decode_export_helper_result(run->exit_success, run->output, output);
  // A well-formed reply still fails if its reported duration, sides or size exceed the GIF limits.
  // An error from decoding skips this test and is returned unchanged.
  if (payload && !within_gif_limits(*payload)) co_return std::unexpected(Error::InvalidResponse);
  co_return payload;
}

}  // namespace velmora::editor::helper

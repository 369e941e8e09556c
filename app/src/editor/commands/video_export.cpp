/*
 * Renders a project to the session's own MP4 and then copies it to a chosen destination, shares it
 * or puts it on the clipboard. All routes meet in render_video_project_with, which saves the
 * project and renders only when the last render has another revision. It expects the export lock
 * to be held: exports take it with a cancel signal, hand-offs through render_project without one.
 * Metrics, history and the share picker come after the lock is released.
 */
#include "editor/commands/editor_job.h"
#include "editor/commands/video_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include <asio/experimental/awaitable_operators.hpp>

#include "bridge/command_error.h"
#include "core/uuid.h"
#include "editor/commands/export_destination.h"
#include "editor/commands/render_copy.h"
#include "shell/shares/shares.h"

namespace velmora::editor::commands {

namespace {

using velmora::bridge::PublicErrorCode;
using RenderResult = std::expected<session::VideoEditRender, CommandError>;

// The render of an export, or none when the export ended as cancelled.
using LockedRun = std::expected<std::optional<session::VideoEditRender>, CommandError>;

// Runs under the caller's export lock. The context is a reference held across co_await, so the
// caller must keep it alive until this finishes.
asio::awaitable<std::expected<session::VideoEditRender, CommandError>> copy_to_destination(
    const ExportContext& context, std::string session_id, types::VideoEditProject project,
    std::filesystem::path destination, helper::CancelSignal cancel) {
  // The destination is checked before rendering, so a refused one costs no render.
  if (auto valid = blocking::validate_video_destination(destination, context.editor->private_folders()); !valid)
    co_return std::unexpected(valid.error());
  auto render = co_await render_video_project_with(context, std::move(session_id), std::move(project), cancel);
  if (!render) co_return std::unexpected(render.error());
  // The last look at the cancel signal: once the copy starts, a cancel no longer changes the
  // result.
  if (cancel->cancelled()) co_return std::unexpected(edit_export_cancelled_error());
  if (auto copied = blocking::copy_render_atomically(render->path.value, destination); !copied)
    co_return std::unexpected(copied.error());
  co_return std::move(*render);
}

}  // namespace

void emit_history_outcome(const ExportContext& context, bool recorded) {
  // Without a shell there is nobody to tell, so the event is dropped.
  if (context.shell) context.shell->emit(recorded ? "history-updated" : "history-write-failed", nullptr);
}

std::optional<std::filesystem::path> project_document_path(const types::VideoEditProject& project) {
  const std::filesystem::path folder = project.source.path.value.parent_path();
  if (folder.empty()) return std::nullopt;
  // A source at /s/abc/video.mp4 gives /s/abc/edit-project.json. Only the path is built; whether
  // the file exists is not checked.
  return folder / "edit-project.json";
}

void record_export_metric(const ExportContext& context, std::chrono::steady_clock::time_point started,
                          std::optional<std::uint64_t> media_ms) {
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // A run without media length, such as a failed or cancelled one, adds only its elapsed time.
  if (media_ms) context.metrics->record_export(elapsed, *media_ms);
  else context.metrics->record_duration(bridge::MetricOperation::editor_export, elapsed);
}

std::expected<ExportRegistration, CommandError> register_export(MediaPreparations& registry,
                                                                const std::string& session_id,
                                                                const std::optional<std::string>& operation_id) {
  // Without an operation id nothing can address the job, so it gets a signal that never fires, and
  // the ids are not checked here.
  if (!operation_id) return ExportRegistration{std::nullopt, helper::cancelled_never()};
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(*operation_id)) return std::unexpected(edit_export_error());
  auto registration = registry.register_job(PreparationKey{session_id, *operation_id});
  if (!registration) return std::unexpected(registration.error());
  // The signal is taken before the registration is moved into the result.
  auto cancel = registration->signal();
  return ExportRegistration{std::move(*registration), std::move(cancel)};
}

// Saving comes first because the stored revision decides whether the last render still fits. From
// there the function either returns the existing record or renders, stores the new record and
// removes the old file, in that order.
asio::awaitable<RenderResult> render_video_project_with(const ExportContext& context, std::string session_id,
                                                        types::VideoEditProject project, helper::CancelSignal cancel) {
  const VideoEditorService& editor = *context.editor;
  auto saved = blocking::save_video_project_with(editor.recordings(), editor.edit_store(), session_id, project);
  if (!saved) co_return std::unexpected(saved.error());
  if (cancel->cancelled()) co_return std::unexpected(edit_export_cancelled_error());

  auto last = editor.edit_store().load_render(session_id);
  // With revision 7 saved, a last render of revision 7 is returned as it is, while one of revision
  // 6 leads to a new render.
  if (last && last->project_revision == saved->revision) co_return std::move(*last);
  // A missing record just means that nothing has been rendered yet; any other load error ends the
  // export.
  if (!last && last.error().kind != session::VideoEditSessionErrorKind::Missing)
    co_return std::unexpected(map_editor_session_error(last.error()));

  auto output = editor.edit_store().allocate_export(session_id);
  if (!output) co_return std::unexpected(map_editor_session_error(output.error()));
  // Copied out now because the project is moved into the exporter below, while the new record
  // still needs its revision.
  const std::uint64_t revision = saved->revision;
  auto rendered =
      co_await context.exporter->export_project_cancellable(session_id, std::move(*saved), *output, cancel);
  if (!rendered) {
    std::error_code ignored;
    // Clears whatever the failed render left at the allocated path. An error here is ignored so
    // that the render's own failure is the one reported.
    std::filesystem::remove(*output, ignored);
    // The signal tells a cancel from a real failure, since the exporter's own error is not passed
    // on.
    co_return std::unexpected(cancel->cancelled() ? edit_export_cancelled_error() : edit_export_error());
  }

  session::VideoEditRender record;
  record.project_revision = revision;
  record.path = std::filesystem::path(rendered->output_path);
  record.duration_ms = rendered->duration_ms;
  record.width_pixels = rendered->width_pixels;
  record.height_pixels = rendered->height_pixels;
  record.size_bytes = rendered->size_bytes;
  // The new record must be stored before the old file goes. If storing fails, the function returns
  // here and the earlier record still has its file.
  if (!editor.edit_store().persist_render(session_id, record)) co_return std::unexpected(edit_export_error());
  // The render this one replaces: nothing names it any more unless it was handed out.
  if (last && last->path.value != record.path.value && !editor.handed_off(last->path.value)) {
    // lstat does not follow a symbolic link, so only a regular file at the recorded path is
    // deleted. The result of unlink is ignored: a leftover file does not fail the export.
    struct stat st {};
    if (::lstat(last->path.value.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(last->path.value.c_str());
  }
  co_return record;
}

asio::awaitable<RenderResult> render_project(const ExportContext& context, std::string session_id,
                                             types::VideoEditProject project) {
  // Counted before waiting for the lock, so a queued render also holds the job count up. Being
  // declared first, the job is destroyed last: the lock is released before the count falls.
  RunningJob job(*context.running_jobs);
  auto guard = co_await context.editor->export_lock()->lock();
  if (!guard) co_return std::unexpected(edit_export_error());
  auto never = helper::cancelled_never();
  co_return co_await render_video_project_with(context, std::move(session_id), std::move(project), std::move(never));
}

asio::awaitable<std::optional<core::async::AsyncMutex::Guard>> lock_unless_cancelled(
    const ExportContext& context, const helper::CancelSignal& cancel) {
  co_return co_await export_lock_unless_cancelled(*context.editor, cancel);
}

// Takes the context by value, so the coroutine owns it for the helpers that only hold a reference.
// The export runs inside an inner block, and its result is carried out in ran, which is an error,
// an empty optional for a cancel while waiting, or the finished render.
asio::awaitable<std::expected<ExportOutcome, CommandError>> export_video_project(
    ExportContext context, std::string session_id, std::optional<std::string> operation_id,
    types::VideoEditProject project, std::filesystem::path destination) {
  // Worked out early because the project is moved into the export later; the cover frame is copied
  // out below for the same reason.
  const auto document = project_document_path(project);
  if (!document) co_return std::unexpected(edit_export_error());
  // The clock starts before the lock is taken, so the metric includes time spent waiting for other
  // jobs.
  const auto started = std::chrono::steady_clock::now();
  // Registered before waiting for the lock, so a cancel can also reach an export that is still
  // queued.
  auto registered = register_export(context.editor->export_jobs(), session_id, operation_id);
  if (!registered) co_return std::unexpected(registered.error());

  const std::optional<std::uint64_t> cover_frame_ms = project.cover_frame_ms;
  LockedRun ran;
  {
    RunningJob job(*context.running_jobs);
    auto guard = co_await lock_unless_cancelled(context, registered->cancel);
    if (!guard) {
      ran = std::optional<session::VideoEditRender>{};
    } else {
      auto copied = co_await copy_to_destination(context, session_id, std::move(project), destination,
                                                 registered->cancel);
      if (copied) ran = std::move(*copied);
      else ran = std::unexpected(copied.error());
    }
  }  // the lock first, then the job count
  // Given up as soon as the run is over, before the metric and history work.
  registered->registration.reset();

  // The record of this run's own render names what was copied; the stored one
  // may already describe another session's newer render by now.
  if (!ran || !*ran) {
    record_export_metric(context, started, std::nullopt);
    // A cancel noticed during the render or before the copy arrives here as the cancelled error;
    // only one that ended the wait for the lock becomes the cancelled outcome below.
    if (!ran) co_return std::unexpected(ran.error());
    co_return ExportOutcome{ExportOutcome::cancelled};
  }
  const session::VideoEditRender& render = **ran;
  record_export_metric(context, started, render.duration_ms);
  // Stays false when there is no history or the write fails. That changes only the event sent: the
  // file is already in place, so the export is still complete.
  bool recorded = false;
  if (context.history) {
    recorded = context.history
                   ->record_video_export(destination.string(), render.duration_ms, render.width_pixels,
                                         render.height_pixels, session_id, document->string(), cover_frame_ms)
                   .has_value();
  }
  emit_history_outcome(context, recorded);
  co_return ExportOutcome{ExportOutcome::complete};
}

// The lock and job count belong to render_project and are released when it returns, so an open
// share picker does not block other renders.
asio::awaitable<std::expected<void, CommandError>> hand_off_video_project(ExportContext context, HandOff how,
                                                                          std::string label, std::string session_id,
                                                                          types::VideoEditProject project) {
  const auto started = std::chrono::steady_clock::now();
  auto render = co_await render_project(context, std::move(session_id), std::move(project));
  if (!render) {
    record_export_metric(context, started, std::nullopt);
    co_return std::unexpected(render.error());
  }
  // Recorded before the hand-off, so the time a user spends in the picker is not measured.
  record_export_metric(context, started, render->duration_ms);
  const std::string path = render->path.value.string();
  // Marked before the path is given out, so that a later render of this session leaves the file
  // alone. The mark stays even if sharing or copying then fails.
  context.editor->mark_handed_off(render->path.value);
  if (how == HandOff::share) {
    auto shared = co_await shell::shares::share_path(context.shell, std::move(label), path);
    if (!shared)
      co_return std::unexpected(
          CommandError(PublicErrorCode::output_failed, "The system share picker could not share the video.", true));
  } else {
    auto copied = co_await shell::shares::copy_file_path(context.shell, path);
    if (!copied)
      co_return std::unexpected(CommandError(PublicErrorCode::output_failed, "The video file could not be copied.", true));
  }
  co_return std::expected<void, CommandError>{};
}

}  // namespace velmora::editor::commands
